// The hand-written model records of the model tests (tests/model), built
// into this test program as well: the end-to-end tests put LUN records into
// the fake agent's replies.
#include "model/model_wire.cpp"  // NOLINT(bugprone-suspicious-include)
