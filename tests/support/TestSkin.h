#pragma once
// The player's skin for the windows a GUI test builds without the player
// (GUI test executables only).

#include "widgets/Skin.h"

namespace testing_support {

/// The skin on testApp(), loaded as the player loads it, its gradient painted
/// from the default colours and every resource created on the display. Made
/// at the first call and kept for the life of the process.
const Skin& testSkin();

}  // namespace testing_support
