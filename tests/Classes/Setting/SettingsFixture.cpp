#include "tests/Classes/Setting/SettingsFixture.h"

#include "Classes/Utils/Report/ZbXmlCreate.h"

void settingstest::SettingsFixture::ZbXmlCreateWarmUp() {
    static const bool started = [] {
        ZbXmlCreate::reportQueue().sync([] {});
        return true;
    }();
    (void)started;
}
