// The shared bodies of the components' create functions.
#include "framecore/framework/ComponentCreate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using FRAMEWORKSDK::CFrameUnknown;
using FRAMEWORKSDK::INonDelegatingUnknown;

namespace {

int g_made = 0;
int g_gone = 0;
HRESULT g_constructorResult = S_OK;
std::vector<std::string> g_steps;

// Reports g_constructorResult from its constructor; made and destroyed through the creator only.
class CProbe : public CFrameUnknown {
public:
    int started = 0;

private:
    friend struct FRAMEWORKSDK::ComponentCreator;
    CProbe(IUnknown* outer, IComponentFactory* factory, int32_t* result) : CFrameUnknown("Probe", outer, factory) {
        ++g_made;
        g_steps.push_back("made");
        *result = g_constructorResult;
    }
    ~CProbe() override { ++g_gone; }
};

// Cannot fail; needs a factory.
class CPlain : public CFrameUnknown {
public:
    CPlain(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("Plain", outer, factory) {
        g_steps.push_back("made");
    }
};

// A factory that is never called: the objects here only keep its pointer.
struct NoFactory : IComponentFactory {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }
};

class ComponentCreate : public ::testing::Test {
protected:
    void SetUp() override {
        g_made = g_gone = 0;
        g_constructorResult = S_OK;
        g_steps.clear();
    }
    // Gives the creator's object back through its reference count.
    static void Drop(INonDelegatingUnknown* object) {
        object->NonDelegatingAddRef();
        object->NonDelegatingRelease();
    }
    NoFactory factory;
};

// The constructor's outcome, then the start step's, decide; a failed object is destroyed and the
// failure reaches the caller; a success code other than S_OK is kept.
TEST_F(ComponentCreate, TheConstructorThenTheStartStepDecide) {
    constexpr HRESULT kStartFailed = static_cast<HRESULT>(0x8000FFFF);
    const struct {
        HRESULT constructed;
        HRESULT started;
        bool object;
        HRESULT result;
        int startCalls;
    } cases[] = {
        {S_OK, S_OK, true, S_OK, 1},
        {S_FALSE, S_OK, true, S_FALSE, 1},
        {S_OK, S_FALSE, true, S_OK, 1},
        {E_FAIL, S_OK, false, E_FAIL, 0},
        {S_OK, kStartFailed, false, kStartFailed, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        g_constructorResult = c.constructed;
        int startCalls = 0;
        int32_t result = 12345;
        INonDelegatingUnknown* object =
            FRAMEWORKSDK::CreateComponent<CProbe>(nullptr, &factory, &result, [&](CProbe* probe) {
                ++startCalls;
                ++probe->started;
                return c.started;
            });
        const testing::Message which = testing::Message() << "constructed " << c.constructed << ", started "
                                                          << c.started;
        EXPECT_EQ(object != nullptr, c.object) << which;
        EXPECT_EQ(result, c.result) << which;
        EXPECT_EQ(startCalls, c.startCalls) << which;
        EXPECT_EQ(g_made, 1) << which;
        EXPECT_EQ(g_gone, c.object ? 0 : 1) << which;
        if (object == nullptr) continue;
        EXPECT_EQ(static_cast<CProbe*>(static_cast<CFrameUnknown*>(object))->started, 1) << which;
        Drop(object);
        EXPECT_EQ(g_gone, 1) << which;
    }
}

TEST_F(ComponentCreate, WithoutAResultPointerNothingIsMade) {
    int starts = 0;
    EXPECT_EQ(FRAMEWORKSDK::CreateComponent<CProbe>(nullptr, &factory, nullptr,
                                                    [&](CProbe*) {
                                                        ++starts;
                                                        return S_OK;
                                                    }),
              nullptr);
    EXPECT_EQ(g_made, 0);
    EXPECT_EQ(starts, 0);

    int binds = 0;
    const auto bind = [&](IComponentFactory*) { ++binds; };
    EXPECT_EQ(FRAMEWORKSDK::CreateComponentOnFactory<CPlain>(nullptr, &factory, nullptr, bind), nullptr);
    EXPECT_EQ(binds, 0);
    EXPECT_TRUE(g_steps.empty());
}

// Without a factory: E_FAIL, nothing bound or made. With one: bound to it first, then made, S_OK.
TEST_F(ComponentCreate, OnAFactoryTheModuleIsBoundBeforeTheObjectIsMade) {
    std::vector<IComponentFactory*> bound;
    const auto bind = [&](IComponentFactory* f) {
        bound.push_back(f);
        g_steps.push_back("bound");
    };
    int32_t result = S_OK;
    EXPECT_EQ(FRAMEWORKSDK::CreateComponentOnFactory<CPlain>(nullptr, nullptr, &result, bind), nullptr);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_TRUE(bound.empty());
    EXPECT_TRUE(g_steps.empty());

    result = E_FAIL;
    INonDelegatingUnknown* object = FRAMEWORKSDK::CreateComponentOnFactory<CPlain>(nullptr, &factory, &result, bind);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(bound, std::vector<IComponentFactory*>{&factory});
    EXPECT_EQ(g_steps, (std::vector<std::string>{"bound", "made"}));
    EXPECT_EQ(static_cast<CFrameUnknown*>(object)->GetFactory(), &factory);
    Drop(object);
}

}  // namespace
