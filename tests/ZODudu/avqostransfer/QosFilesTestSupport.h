// Shared pieces of the tests of the QoS layer's files: a documents folder of the test's own
// (ZM_DOCUMENTS_DIR), and the adjustment thresholds in the order the configuration record
// sends them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ZODudu/avqostransfer/AVAutoAdjustParam.h"
#include "support/TestSupport.h"

namespace qostest {

class DocumentsFolder : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("ZM_DOCUMENTS_DIR", m_dir.str().c_str(), 1); }
    void TearDown() override { ::unsetenv("ZM_DOCUMENTS_DIR"); }
    void Write(const char* name, const std::string& text) { m_dir.WriteFile(name, text); }

    zmtest::TempDir m_dir;
};

// fecplr, plr, bovr, bfecplr, bplr, goodcount, then the bad condition's bovr and badcount.
inline std::vector<int> RecordOrder(const avqos_transfer::AVGoodCond& g, const avqos_transfer::AVBadCond& b) {
    return {g.fecplr, g.plr, g.bovr, g.bfecplr, g.bplr, g.goodcount, b.bovr, b.badcount};
}

}  // namespace qostest
