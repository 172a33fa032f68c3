# Read by ctest after the hub soak's tests are discovered.
set_tests_properties(HubSoak.EveryChangeIsAnsweredOnceAndOpensTheLinksNextSession
    PROPERTIES LABELS "slow;peers")
