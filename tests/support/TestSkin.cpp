#include "TestSkin.h"

#include "TestApp.h"

namespace testing_support {

const Skin& testSkin() {
  // Never freed: the test display is gone by the time static objects die.
  static const Skin* skin = [] {
    auto* made = new Skin;
    made->load(&testApp());
    made->gradient->vgradient(made->colorGrad1, made->colorGrad2);
    made->create();
    return made;
  }();
  return *skin;
}

}  // namespace testing_support
