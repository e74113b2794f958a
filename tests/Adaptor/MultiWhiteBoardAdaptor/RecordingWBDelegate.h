// A whiteboard service for the tests: every event as one line with its converted arguments
// ("OnSetCurPage 3 2"; colours as "(r,g,b,a)" in 255ths, points as "{x, y}"), the records it was
// given and the whiteboard clock at each background-colour change. Called from any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBNotifyAdaptor.h"
#include "framecore/base/WTime.h"

namespace wbtest {

inline std::string ColorText(const zmplatform::UIColor& c) {
    std::ostringstream out;
    out << '(' << std::lround(c.red() * 255) << ',' << std::lround(c.green() * 255) << ','
        << std::lround(c.blue() * 255) << ',' << std::lround(c.alpha() * 255) << ')';
    return out.str();
}

inline std::string PointText(zmplatform::CGPoint p) {
    std::ostringstream out;
    out << '{' << p.x << ", " << p.y << '}';
    return out.str();
}

class RecordingWBDelegate : public MultiWBOperateDelegate {
public:
    bool addAnswer = true;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    std::vector<std::shared_ptr<WBGraphicsObj>> Objects() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_objects;
    }
    std::shared_ptr<WBData> LastData() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_data;
    }
    std::shared_ptr<WBPictureGraphics> LastPicture() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_picture;
    }
    std::vector<uint64_t> BkColorTimes() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_bkTimes;
    }

    void OnConnectFail() override { Add("OnConnectFail"); }
    void OnLoginRep(int32_t result) override { Add("OnLoginRep", result); }
    void OnLogout(bool flag) override { Add("OnLogout", flag ? "YES" : "NO"); }
    void OnGetDocRep() override { Add("OnGetDocRep"); }
    void OnCloseAllWB() override { Add("OnCloseAllWB"); }
    bool OnAddWB(uint32_t wb, uint32_t user, uint32_t rights, const std::string& name, int32_t docType) override {
        Add("OnAddWB", wb, user, rights, name, docType);
        return addAnswer;
    }
    void OnInitWB(uint32_t wb, const std::shared_ptr<WBData>& data) override {
        Add("OnInitWB", wb);
        std::lock_guard<std::mutex> lock(m_lock);
        m_data = data;
    }
    void OnWBReady(uint32_t wb) override { Add("OnWBReady", wb); }
    void OnActiveWB(uint32_t wb) override { Add("OnActiveWB", wb); }
    void OnCloseWB(uint32_t wb) override { Add("OnCloseWB", wb); }
    void OnSetTotalPage(uint32_t wb, int32_t pages) override { Add("OnSetTotalPage", wb, pages); }
    void OnSetScrollPosition(uint32_t wb, zmplatform::CGPoint pt) override {
        Add("OnSetScrollPosition", wb, PointText(pt));
    }
    void OnSetWBBkColor(uint32_t wb, const zmplatform::UIColor& index, const zmplatform::UIColor& color) override {
        Add("OnSetWBBkColor", wb, ColorText(index), ColorText(color));
        std::lock_guard<std::mutex> lock(m_lock);
        m_bkTimes.push_back(WBASELIB::GetTickCount64());
    }
    void OnSetCurZoom(uint32_t wb, int32_t zoom) override { Add("OnSetCurZoom", wb, zoom); }
    void OnSetRotateAngle(uint32_t wb, int32_t angle) override { Add("OnSetRotateAngle", wb, angle); }
    void OnSetCurPage(uint32_t wb, int32_t page) override { Add("OnSetCurPage", wb, page); }
    void OnMessage(uint32_t wb, int32_t page, const std::string& m) override { Add("OnMessage", wb, page, m); }
    void OnAction(uint32_t wb, const std::string& action) override { Add("OnAction", wb, action); }
    void OnSetIndicator(uint32_t wb, zmplatform::CGPoint pt) override { Add("OnSetIndicator", wb, PointText(pt)); }
    void OnWillRecvFile(uint32_t wb, const std::string& f) override { Add("OnWillRecvFile", wb, f); }
    void OnRecvFileProgress(uint32_t wb, const std::string& f, int32_t p) override {
        Add("OnRecvFileProgress", wb, f, p);
    }
    void OnRecvSubFileComplete(uint32_t wb, const std::string& f, int64_t index,
                               const std::shared_ptr<WBPictureGraphics>& pic) override {
        Add("OnRecvSubFileComplete", wb, f, index);
        std::lock_guard<std::mutex> lock(m_lock);
        m_picture = pic;
    }
    void OnRecvFileComplete(uint32_t wb, const std::string& f) override { Add("OnRecvFileComplete", wb, f); }
    void OnStopRecvFile(uint32_t wb, const std::string& f) override { Add("OnStopRecvFile", wb, f); }
    void OnCanSendFile(uint32_t wb, const std::string& f) override { Add("OnCanSendFile", wb, f); }
    void OnSendFileProgress(uint32_t wb, const std::string& f, int32_t p) override {
        Add("OnSendFileProgress", wb, f, p);
    }
    void OnSendFileComplete(uint32_t wb, const std::string& f) override { Add("OnSendFileComplete", wb, f); }
    void OnWBFileConvertProgress(uint32_t wb, int32_t p) override { Add("OnWBFileConvertProgress", wb, p); }
    void OnWBFileConvertComplete(uint32_t wb) override { Add("OnWBFileConvertComplete", wb); }
    void OnAddWBObject(uint32_t wb, int32_t page, const std::shared_ptr<WBGraphicsObj>& obj) override {
        Add("OnAddWBObject", wb, page, obj ? obj->m_id : 0);
        std::lock_guard<std::mutex> lock(m_lock);
        m_objects.push_back(obj);
    }
    void OnModifyWBObject(uint32_t wb, int32_t page, const std::shared_ptr<WBGraphicsObj>& obj) override {
        Add("OnModifyWBObject", wb, page, obj ? obj->m_id : 0);
        std::lock_guard<std::mutex> lock(m_lock);
        m_objects.push_back(obj);
    }
    void OnRemoveWBObject(uint32_t wb, int32_t page, int64_t id) override { Add("OnRemoveWBObject", wb, page, id); }

private:
    template <typename... Args>
    void Add(const char* name, const Args&... args) {
        std::ostringstream out;
        out << name;
        ((out << ' ' << args), ...);
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(out.str());
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::vector<std::shared_ptr<WBGraphicsObj>> m_objects;
    std::shared_ptr<WBData> m_data;
    std::shared_ptr<WBPictureGraphics> m_picture;
    std::vector<uint64_t> m_bkTimes;
};

}  // namespace wbtest
