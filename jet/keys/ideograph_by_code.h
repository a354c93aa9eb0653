#pragma once
// From a 2052 code back to the ideograph the engine's built-in table gives
// it. A code is one character's rank in Jet's list, so when the code a stored
// key holds at a character's place is a built-in ideograph's other than the
// character read, the key was made from that ideograph and the text read is
// what changed since (a byte of the row flipped). An ideograph the engine has
// no code for hides such a change best: it aligns with any code.
#include <optional>
#include <span>
#include <vector>

#include "jet/core/value.h"
#include "jet/keys/ideograph_learner.h"
#include "jet/keys/index_key.h"

namespace jet::keys {

// The ideograph whose built-in code is `code`, if any.
std::optional<char16_t> BuiltinPrcIdeograph(uint16_t code);

// `values` with each ideograph replaced by the built-in ideograph whose code
// the stored key holds at its place (`readings`: what an IdeographLearner
// read off `stored_key` for these values), when that is another character;
// nothing when no character is replaced or the values so mended do not key
// exactly as stored (known characters at their built-in codes, every other
// byte equal).
std::optional<std::vector<Value>> ValuesAsKeyed(std::span<const KeyColumn> columns, std::span<const Value> values,
                                                std::span<const uint8_t> stored_key,
                                                std::span<const IdeographLearner::Reading> readings);

}  // namespace jet::keys
