// The app's main bundle and its standard user defaults are fixed at their first use in a
// process: this environment fixes them, before any test, to folders of the test process (the
// bundle with an Info.plist and the deployment file of app/bundle), removed at the end.
// Tests write further resources (the key-value store's seed, config.xml) into bundle().
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

namespace zmtest {

class AppBundleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root = std::make_unique<TempDir>();
        root->WriteFile("bundle/Info.plist",
                        "<plist><dict><key>CFBundleIdentifier</key><string>com.zmeeting.test</string>"
                        "<key>CFBundleVersion</key><string>5.2.0.1</string></dict></plist>");
        std::filesystem::copy_file(std::string(ZM_APP_BUNDLE_SOURCE) + "/Deployment.plist",
                                   root->path() / "bundle" / "Deployment.plist");
        const std::string option = "--bundle-dir=" + bundle();
        const char* argv[] = {"test", option.c_str()};
        zmplatform::Bundle::setMainPathFromArguments(2, argv);
        ASSERT_EQ(zmplatform::Bundle::main().path(), bundle()) << "the main bundle was used before the tests";
        ::setenv("ZM_DATA_DIR", (root->str() + "/defaults").c_str(), 1);
        zmplatform::UserDefaults::standard();
    }
    void TearDown() override { root.reset(); }
    std::string bundle() const { return root->str() + "/bundle"; }
    std::unique_ptr<TempDir> root;
};

inline AppBundleEnvironment* g_appBundle =
    static_cast<AppBundleEnvironment*>(::testing::AddGlobalTestEnvironment(new AppBundleEnvironment));

}  // namespace zmtest
