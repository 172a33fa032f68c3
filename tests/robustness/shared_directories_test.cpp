// Robots that share directories, and the cases a run must refuse before it changes anything.
