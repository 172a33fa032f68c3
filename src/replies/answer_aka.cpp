/*
 * Picks the robot's own address for an answer by comparing zone texts in table order.
 */
#include "replies/answer_aka.h"

namespace kw {

ShortText chooseAnswerAka(const RobotAkaTable& robotAkas, const ShortText& senderAddress) {
    if (robotAkas.entries.empty())
        return ShortText();
    // "2:5020/1" gives the zone "2"; an address without a colon gives an empty zone.
    const std::size_t colon = senderAddress.str().find(':');
    const ShortText zone(colon == std::string::npos ? std::string_view()
                                                    : senderAddress.view().substr(0, colon));
    for (const RobotAka& aka : robotAkas.entries)
        if (aka.zone == zone)
            return aka.address;
    return robotAkas.entries.back().address;
}

} // namespace kw
