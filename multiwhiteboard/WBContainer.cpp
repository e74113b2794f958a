#include "multiwhiteboard/WBContainer.h"

#include <tinyxml.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "filetransfer/IFileMP2.h"
#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WTime.h"
#include "meetingcore/records/FileListItem.h"
#include "multiwhiteboard/MultiWBFileManager.h"
#include "multiwhiteboard/MultiWBGlobalConfig.h"
#include "multiwhiteboard/WBDocData.h"
#include "multiwhiteboard/WBLog.h"
#include "multiwhiteboard/XMLDocMsgProcessor.h"

namespace multiwhiteboard {

namespace {

std::atomic<uint32_t> s_base_wbID{1};

bool ContainerSameGuid(const _GUID& a, const _GUID& b) { return std::memcmp(&a, &b, sizeof(_GUID)) == 0; }

// Whether the object has a shape the document's protocol can write (a plane, text or picture
// needs its eight corner points, a line two points): one that cannot be written would stay on
// this side only.
bool ContainerWritable(const WBGraphicsObj* obj) {
    TiXmlElement e("Obj");
    return XMLProtocolBuilder::Aotu(obj, &e) != nullptr;
}

// Wide text as UTF-8 in at most `bytes` bytes; empty when it cannot be converted.
std::string ContainerUtf8(const wchar_t* text, size_t bytes) {
    std::vector<char> out(bytes, 0);
    if (WBASELIB::ConvertUnicodeToUtf8(text, out.data(), static_cast<int>(out.size())) <= 0) return {};
    out.back() = 0;
    return std::string(out.data());
}

// The sub-file that holds a page: the page number less one, in 32 bits whatever page a peer
// named (the lowest page number has no number below it).
int32_t ContainerSubFile(int32_t page) { return static_cast<int32_t>(static_cast<uint32_t>(page) - 1u); }

// Bounded copy of a fixed wide field that may lack its terminator.
std::wstring ContainerField(const wchar_t* field, size_t chars) {
    size_t n = 0;
    while (n < chars && field[n] != 0) n++;
    return std::wstring(field, n);
}

}  // namespace

WBData::WBData() {
    m_document.m_page_count = 1;
    m_document.m_page_size = tagSIZE{800, 1024};
    m_document.m_doc_type = 1;
}

WBContainer::WBContainer(uint32_t id) : m_wb_id(id), m_data(std::make_unique<WBData>()) {
    if (m_wb_id == 0) {
        const uint32_t base = s_base_wbID.fetch_add(1);
        m_wb_id = base + (WBASELIB::GetTickCount() << 16) + 65536000u;
    }
    m_data->m_status.m_bkcolor = 0xFFFFFF;
}

WBContainer::~WBContainer() {
    WB_LOG("WBContainer::~WBContainer %u.\n", m_wb_id);
    Release();
}

bool WBContainer::Init(IComponentFactory* factory, IXMLDocMsgProcessor* processor, IMultiWBFileManager* files,
                       uint32_t openMode, IMultiWhiteBoardNotify* notify) {
    if (notify == nullptr || files == nullptr) {
        WB_LOG("WBContainer::Init Fail, NULL == pMultiWhiteBoardNotify || NULL == pFileManager.\n");
        return false;
    }
    if (m_open_mode == WB_OPENMODE_NETSHARE && processor == nullptr) {
        WB_LOG("WBContainer::Init Fail, m_open_mode == WB_OPENMODE_NETSHARE && NULL == pDocProcessor.\n");
        return false;
    }
    m_data->m_status.m_bkcolor = 0xFFFFFF;
    m_factory = factory;
    m_processor = processor;
    m_files = files;
    m_open_mode = openMode;
    m_notify = notify;
    WB_LOG("WBContainer::Init Success %u.\n", m_wb_id);
    return true;
}

void WBContainer::Release() {
    WB_LOG("WBContainer::Release %u.\n", m_wb_id);
    Close();
    m_notify = nullptr;
    m_processor = nullptr;
    m_files = nullptr;
    m_factory = nullptr;
    m_doc_opened = false;
    m_how_to_do = 0;
    m_wb_id = 0;
    m_remote_file.reset();
}

void WBContainer::Close() {
    WB_LOG("WBContainer::Close.\n");
    if (m_files != nullptr && m_wb_id != 0) m_files->RemoveAllFile(m_wb_id);
    m_doc_opened = false;
}

void WBContainer::SetName(const char* name) {
    if (name == nullptr) return;
    m_name = name[0] != 0 ? name : "NULL NAME";
    m_data->m_status.m_name = m_name;
    WB_LOG("WBContainer::SetName %s.\n", m_name.c_str());
}

void WBContainer::SetDocType(int32_t type) {
    m_data->m_document.m_doc_type = type;
    WB_LOG("WBContainer::SetDocType %d.\n", type);
}

void WBContainer::SetAccessMode(uint32_t mode) {
    m_access_mode = mode;
    WB_LOG("WBContainer::SetAccessMode %u.\n", mode);
}

void WBContainer::SetOpentMode(uint32_t mode) {
    m_open_mode = mode;
    WB_LOG("WBContainer::SetOpentMode %u.\n", mode);
}

void WBContainer::SetWBFolder(const char* folder) {
    if (folder == nullptr) return;
    m_wb_folder = folder;
    WB_LOG("WBContainer::SetWBFolder %s.\n", folder);
}

WBPageData* WBContainer::GetPage(int32_t n) {
    std::vector<WBPageData*>& pages = m_data->m_document.m_page_vector;
    if (n <= 0 || static_cast<size_t>(n) > pages.size()) return nullptr;
    return pages[static_cast<size_t>(n) - 1];
}

bool WBContainer::MayPublish() const {
    return (m_access_mode & (WB_ACCESS_MARK | WB_ACCESS_DOC)) != 0 && m_open_mode == WB_OPENMODE_NETSHARE &&
           m_processor != nullptr;
}

bool WBContainer::MayPublishPage() const {
    return (m_access_mode & WB_ACCESS_PAGE) != 0 && m_open_mode == WB_OPENMODE_NETSHARE && m_processor != nullptr;
}

void WBContainer::AppendPages(uint32_t count) {
    WBDocData& doc = m_data->m_document;
    for (uint32_t i = 1; i <= count; i++) {
        auto* page = new WBPageData;
        page->m_page_index = static_cast<uint32_t>(doc.m_page_vector.size()) + 1;
        page->m_page_size = doc.m_page_size;
        doc.m_page_vector.push_back(page);
    }
}

// ---- opening

bool WBContainer::OnLocalOpenWithRemoteFile(const WFILELISTITEM& item) {
    SetAccessMode(0xFFFF);
    const std::wstring display = ContainerField(item.strFileDisplayName, 1040);
    const std::wstring file = ContainerField(item.strFileName, 1040);
    std::wstring name = (!display.empty() && display != file) ? display : file;
    if (name.empty()) name = L"NULL";
    SetName(ContainerUtf8(name.c_str(), 1040).c_str());
    if (!OpenRemoteDoc(item)) {
        WB_LOG("WBContainer::OnLocalOpenWithRemoteFile Fail .\n");
        return false;
    }
    WB_LOG("WBContainer::OnLocalOpenWithRemoteFile %s .\n", m_name.c_str());
    m_remote_file = std::make_unique<RemoteFile>();
    m_remote_file->appId = item.wFileServerAppID;
    m_remote_file->checkCode = item.dwCheckCode;
    m_remote_file->link.assign(item.strFileServerAddrLink,
                               strnlen(item.strFileServerAddrLink, sizeof(item.strFileServerAddrLink)));
    m_doc_opened = true;
    m_how_to_do = 2;
    return true;
}

bool WBContainer::OpenRemoteDoc(const WFILELISTITEM& item) {
    if (item.wSubFileCount == 0) {
        WB_LOG("WBContainer::OpenRemoteDoc Fail.\n");
        return false;
    }
    WBDocData& doc = m_data->m_document;
    doc.m_page_count = item.wSubFileCount;
    doc.m_page_size = tagSIZE{item.wFileWidth, item.wFileHeight};
    doc.m_file_guid = item.guidFile;
    // The document is one file on the file server: the published board names it, so that the
    // others fetch it as the board's document and every side takes its pages as they arrive.
    doc.m_is_save_stream_in_page = false;
    const std::wstring display = ContainerField(item.strFileDisplayName, 1040);
    const std::string displayUtf8 = ContainerUtf8(display.c_str(), 1040);
    if (!displayUtf8.empty() || display.empty()) doc.m_file_name = displayUtf8;
    // The item carries the file's extension name of its own.
    doc.m_filext_name = ContainerUtf8(ContainerField(item.strFileExName, 16).c_str(), 64);
    const bool whole = (item.dwFileSize > 99999999u && item.wSubFileCount == 1) || item.wFileWidth == 0 ||
                       item.wFileHeight == 0;
    doc.m_doc_type = whole ? 2 : 1;
    AppendPages(item.wSubFileCount);
    const std::string link(item.strFileServerAddrLink,
                           strnlen(item.strFileServerAddrLink, sizeof(item.strFileServerAddrLink)));
    if (m_files == nullptr || !m_files->AddRemoteFile(m_wb_id, item.guidFile, true, doc.m_doc_type != 2,
                                                      link.c_str(), item.wFileServerAppID, item.dwCheckCode)) {
        WB_LOG("WBContainer::OpenRemoteDoc Fail£¬AddRemoteFile.\n");
        return false;
    }
    m_doc_opened = true;
    return true;
}

bool WBContainer::OnLocalOpenWithName(const char* name) {
    if (name == nullptr) {
        WB_LOG("WBContainer::OnLocalOpenWithName Fail,szDocName == NULL .\n");
        return false;
    }
    m_access_mode = 0xFFFF;
    OpenLocalPicture(name, nullptr, 1, 800, 1024, 0);
    WB_LOG("WBContainer::OnLocalOpenWithName %s .\n", name);
    m_doc_opened = true;
    m_how_to_do = 0;
    return true;
}

bool WBContainer::OnLocalOpenWithPicture(const char* name, const char* path, const tagSIZE& size, uint32_t length) {
    if (name == nullptr || path == nullptr || size.cx == 0 || size.cy == 0 || length == 0) {
        WB_LOG("WBContainer::OnLocalOpenWithPicture Fail %s .\n", path != nullptr ? path : "");
        return false;
    }
    m_access_mode = 0xFFFF;
    OpenLocalPicture(name, path, 1, size.cx, size.cy, length);
    WB_LOG("WBContainer::OnLocalOpenWithPicture %s .\n", path);
    m_doc_opened = true;
    m_how_to_do = 1;
    return true;
}

void WBContainer::OpenLocalPicture(const char* name, const char* path, int32_t docType, int32_t width,
                                   int32_t height, uint32_t length) {
    WB_LOG("WBContainer::OpenLocalPicture.\n");
    if (path != nullptr && MultiWBGlobalConfig::GetFilePathInfo(path, &m_file_dir, &m_file_title, &m_file_ext)) {
        SetName(m_file_title.c_str());
        m_file_title = m_file_title + "." + m_file_ext;
    } else {
        SetName(name);
    }
    WBDocData& doc = m_data->m_document;
    doc.m_page_size = tagSIZE{width, height};
    doc.m_doc_type = docType;
    AppendPages(1);
    if (m_file_ext.empty() || path == nullptr || !MultiWBGlobalConfig::IsSurpportPictureFile(m_file_ext)) return;
    if (FAILED(WBASELIB::CoCreateGuid(&doc.m_file_guid))) WB_LOG("CoCreateGuid Fail.\n");
    doc.m_is_save_stream_in_page = false;
    if (m_open_mode != WB_OPENMODE_NETSHARE || m_processor == nullptr) return;
    doc.m_file_name = m_file_title;
    doc.m_filext_name = m_file_ext;
    WBPageData* page = doc.m_page_vector.back();
    WB_LOG("WBContainer::OpenLocalPicture SetBg.\n");
    page->SetBg(doc.m_file_guid, doc.m_file_name.c_str(), 0, length, doc.m_is_save_stream_in_page, doc.m_page_size);
    page->m_is_save_bgstream = doc.m_is_save_stream_in_page;
    if (m_files != nullptr)
        m_files->AddLocalMainFile(m_wb_id, doc.m_file_guid, false, 1, m_name.c_str(), m_file_dir.c_str(),
                                  m_file_title.c_str(), m_file_ext.c_str(), static_cast<uint16_t>(width),
                                  static_cast<uint16_t>(height));
}

bool WBContainer::OnLocalOpenWithWB(const char*) { return false; }

bool WBContainer::OnLocalOpenWithConvert(const char* path) {
    if (path == nullptr) {
        WB_LOG("WBContainer::OnLocalOpenWithConvert Fail,szFilePath == NULL .\n");
        return false;
    }
    if (!MultiWBGlobalConfig::GetFilePathInfo(path, &m_file_dir, &m_file_title, &m_file_ext)) {
        WB_LOG("WBContainer::OnLocalOpenWithConvert Fail,GetFilePathInfo.\n");
        return false;
    }
    SetName(m_file_title.c_str());
    m_file_title = m_file_title + "." + m_file_ext;
    m_doc_opened = false;
    m_how_to_do = 0;
    m_data->m_document.m_doc_type = 1;
    WBASELIB::CoCreateGuid(&m_data->m_document.m_file_guid);
    WB_LOG("WBContainer::OpenLocalFileWithConvert Fail2.\n");
    return false;
}

void WBContainer::OnLocalOpen() {
    WB_LOG("WBContainer::OnLocalOpen.\n");
    if (!m_doc_opened) return;
    if (m_notify != nullptr) {
        m_notify->OnInitWB(m_wb_id, m_data.get());
        m_notify->OnWBReady(m_wb_id);
    }
    if (MayPublish()) {
        WB_LOG("WBContainer::OnLocalOpen NeedSendToRemote .\n");
        m_processor->OnDocOpened(m_wb_id, true, m_data.get());
    }
    WB_LOG("WBContainer::OnLocalOpen m_how_to_do:%d.\n", static_cast<int>(m_how_to_do));
    if (m_how_to_do == 2) {
        DownLoadDocument(0);
        if (m_remote_file != nullptr && m_processor != nullptr)
            m_processor->OnAddFileItem(m_wb_id, m_data->m_document.m_file_guid, m_remote_file->checkCode,
                                       m_remote_file->appId, m_remote_file->link.c_str());
    } else if (m_how_to_do == 1) {
        WillUploadDocument();
    }
}

void WBContainer::WillUploadDocument() {
    WB_LOG("WBContainer::WillUploadDocument.\n");
    if (m_notify != nullptr) m_notify->OnCanSendFile(m_wb_id, &m_data->m_document.m_file_guid);
}

void WBContainer::DownLoadDocument(int32_t index) {
    WB_LOG("WBContainer::DownLoadDocument %u,%d.\n", m_wb_id, index);
    if (m_files != nullptr) m_files->RecvFile(m_data->m_document.m_file_guid, index);
}

void WBContainer::OnLocalUploadDocument(bool saveInServer) {
    WB_LOG("WBContainer::OnLocalUploadDocument %u ,isSaveInServer %d.\n", m_wb_id, saveInServer ? 1 : 0);
    if (m_files != nullptr) m_files->SendFile(m_data->m_document.m_file_guid, saveInServer);
}

void WBContainer::OnLocalClose() {
    WB_LOG("WBContainer::OnLocalClose %u .\n", m_wb_id);
    if (MayPublish()) {
        WB_LOG("WBContainer::OnLocalOpen NeedSendToRemote .\n");
        m_processor->OnCloseWB(m_wb_id);
    }
    Close();
}

// ---- local status

void WBContainer::OnLocalSetBkColorIndex(int32_t index) {
    // The index is kept with the colour, so that the whole board published later shows the
    // colour this user sees.
    if (MultiWBGlobalConfig::GetBkColorByIndex(index, &m_data->m_status.m_bkcolor))
        m_data->m_status.m_bkcolor_index = index;
    if (MayPublish()) m_processor->OnSetViewBkColor(m_wb_id, index);
}

void WBContainer::OnLocalSetCurPage(int32_t page) {
    if (MayPublishPage()) {
        m_data->m_status.m_page = page;
        m_processor->OnModifyTool(m_wb_id, m_data->m_status.m_zoom, page);
    }
    if (m_remote_file != nullptr && m_files != nullptr) m_files->RecvFile(m_data->m_document.m_file_guid, ContainerSubFile(page));
}

void WBContainer::OnLocalSetCurZoom(int32_t zoom) {
    if (!MayPublish()) return;
    m_data->m_status.m_zoom = zoom;
    m_processor->OnModifyTool(m_wb_id, zoom, m_data->m_status.m_page);
}

void WBContainer::OnLocalSetRotateAngle(WBEmangle direction) {
    // In 64 bits: an angle a peer set may lie at the ends of the 32-bit range.
    int64_t angle = m_data->m_status.m_roatationangle;
    const int64_t step = MultiWBGlobalConfig::GetAngle();
    if (static_cast<int32_t>(direction) == WB_ROTATE_CLOCKWISE) {
        angle += step;
        if (angle > 359) angle %= 360;
    } else if (static_cast<int32_t>(direction) == WB_ROTATE_ANTICLOCKWISE) {
        angle -= step;
        if (angle < -359) angle %= 360;
    }
    m_data->m_status.m_roatationangle = static_cast<int32_t>(angle);
    if (MayPublish()) m_processor->OnRotateDoc(m_wb_id, m_data->m_status.m_roatationangle);
}

void WBContainer::OnLocalSetScroll(const tagPOINT& pos) {
    if (pos == m_data->m_status.m_lefttop_position) return;
    m_data->m_status.m_lefttop_position = pos;
    if (MayPublish()) m_processor->OnModifyScroll(m_wb_id, m_data->m_status.m_page, pos);
}

void WBContainer::OnLocalSetActive(bool active) {
    if (active && MayPublish()) m_processor->OnActiveWB(m_wb_id);
}

void WBContainer::OnLocalSetIndicator(const tagPOINT& pos) {
    if (MayPublish()) m_processor->OnModifyIndicator(m_wb_id, pos.x, pos.y);
}

// ---- local objects

void WBContainer::OnLocalAddObject(int32_t n, WBGraphicsObj* obj) {
    if (obj == nullptr) return;
    WBPageData* page = GetPage(n);
    if (page == nullptr) {
        WB_LOG("WBContainer::OnLocalAddObject Fail.\n");
        WBDataHelper::FreeWBGraphicsObj(obj);
        return;
    }
    if (!ContainerWritable(obj)) {
        WB_LOG("WBContainer::OnLocalAddObject Fail, shape of {%d,%d}.\n", static_cast<int>(obj->m_id),
               static_cast<int>(obj->m_obj_type));
        WBDataHelper::FreeWBGraphicsObj(obj);
        return;
    }
    if (obj->m_obj_type == WB_OBJ_PICTURE) {
        auto* picture = static_cast<WBPictureGraphics*>(obj);
        std::string dir, title, ext;
        if (!MultiWBGlobalConfig::GetFilePathInfo(picture->m_file_name, &dir, &title, &ext) ||
            !MultiWBGlobalConfig::IsSurpportPictureFile(ext)) {
            WBDataHelper::FreeWBGraphicsObj(obj);
            return;
        }
        const std::string local = title + "." + ext;
        // The picture's folder is the user's: it is never removed with the board.
        if (m_files != nullptr && m_files->AddLocalFile(m_wb_id, picture->m_file_guid, false, dir.c_str(),
                                                        local.c_str()))
            m_files->SendFile(picture->m_file_guid, false);
        picture->m_file_name = local;
    }
    page->m_graphicsobj_list.push_back(obj);
    WB_LOG("WBContainer::OnLocalAddObject %u ,nPage %d,{%d,%d}.\n", m_wb_id, n, static_cast<int>(obj->m_id),
           static_cast<int>(obj->m_obj_type));
    if (MayPublish()) m_processor->OnAddObject(m_wb_id, n, obj);
}

WBGraphicsObj* WBContainer::FindObject(int32_t n, uint32_t objId) {
    WBPageData* page = GetPage(n);
    if (page == nullptr) return nullptr;
    for (WBGraphicsObj* obj : page->m_graphicsobj_list)
        if (obj != nullptr && obj->m_id == objId) return obj;
    return nullptr;
}

bool WBContainer::WBPageModifyObject(int32_t n, WBGraphicsObj* obj) {
    WBGraphicsObj* stored = FindObject(n, obj->m_id);
    if (stored == nullptr) return false;
    if (stored == obj) return true;
    return WBDataHelper::AutoDeepCopy(stored, obj) != nullptr;
}

void WBContainer::WBPageRemoveObject(int32_t n, uint32_t objId) {
    WBPageData* page = GetPage(n);
    if (page == nullptr) return;
    auto& list = page->m_graphicsobj_list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it != nullptr && (*it)->m_id == objId) {
            WBGraphicsObj* obj = *it;
            list.erase(it);
            WBDataHelper::FreeWBGraphicsObj(obj);
            return;
        }
    }
}

void WBContainer::OnLocalModifyObject(int32_t n, WBGraphicsObj* obj) {
    if (obj == nullptr) return;
    if (GetPage(n) == nullptr) {
        WB_LOG("WBContainer::OnLocalModifyObject Fail.\n");
        return;
    }
    if (!ContainerWritable(obj) || !WBPageModifyObject(n, obj)) {
        WB_LOG("WBContainer::OnLocalModifyObject Fail, nPage %d,{%d,%d}.\n", n, static_cast<int>(obj->m_id),
               static_cast<int>(obj->m_obj_type));
        return;
    }
    WB_LOG("WBContainer::OnLocalModifyObject %u ,nPage %d,{%d,%d}.\n", m_wb_id, n, static_cast<int>(obj->m_id),
           static_cast<int>(obj->m_obj_type));
    if (MayPublish()) m_processor->OnModifyObject(m_wb_id, n, FindObject(n, obj->m_id));
}

void WBContainer::OnLocalDelObject(int32_t n, uint32_t objId) {
    if (GetPage(n) == nullptr) {
        WB_LOG("WBContainer::OnLocalDelObject Fail.\n");
        return;
    }
    WBGraphicsObj* obj = FindObject(n, objId);
    // Published under the page the object is removed from.
    if (obj != nullptr && MayPublish()) m_processor->OnRemoveObject(m_wb_id, n, obj);
    WBPageRemoveObject(n, objId);
}

// ---- network

void WBContainer::OnNetOpen() {
    WB_LOG("WBContainer::OnNetOpen %u,%s,%d.\n", m_wb_id, m_name.c_str(), m_data->m_document.m_doc_type);
    if (m_notify != nullptr) {
        // A board whose document is loaded again is the same board: announced once.
        if (!m_doc_opened)
            m_notify->OnAddWB(m_wb_id, m_data->m_status.m_userId, m_data->m_status.m_rightsIndex,
                              m_data->m_status.m_name.c_str(), m_data->m_document.m_doc_type);
        m_notify->OnInitWB(m_wb_id, m_data.get());
        m_notify->OnWBReady(m_wb_id);
    }
    m_doc_opened = true;
}

void WBContainer::OnNetClose() {
    WB_LOG("WBContainer::OnNetClose %u,%s,%d.\n", m_wb_id, m_name.c_str(), m_data->m_document.m_doc_type);
    if (m_notify != nullptr) m_notify->OnCloseWB(m_wb_id);
    Close();
}

void WBContainer::OnNetSetBkColorIndex(int32_t index) {
    m_data->m_status.m_bkcolor_index = index;
    MultiWBGlobalConfig::GetBkColorByIndex(index, &m_data->m_status.m_bkcolor);
    WB_LOG("WBContainer::OnNetSetBkColorIndex %u,%d.\n", m_wb_id, index);
    if (m_notify != nullptr) m_notify->OnSetWBBkColor(m_wb_id, index, m_data->m_status.m_bkcolor);
}

void WBContainer::OnNetSetCurPage(int32_t page) {
    if (page == m_data->m_status.m_page) return;
    m_data->m_status.m_page = page;
    WB_LOG("WBContainer::OnSetCurPage %u,%d.\n", m_wb_id, page);
    if (m_notify != nullptr) m_notify->OnSetCurPage(m_wb_id, page);
    if (m_files != nullptr) m_files->RecvFile(m_data->m_document.m_file_guid, ContainerSubFile(page));
}

void WBContainer::OnNetSetCurZoom(int32_t zoom) {
    if (zoom == m_data->m_status.m_zoom) return;
    m_data->m_status.m_zoom = zoom;
    WB_LOG("WBContainer::OnNetSetCurZoom %u,%d.\n", m_wb_id, zoom);
    if (m_notify != nullptr) m_notify->OnSetCurZoom(m_wb_id, zoom);
}

void WBContainer::OnNetSetRotateAngle(int32_t angle) {
    if (angle == m_data->m_status.m_roatationangle) return;
    m_data->m_status.m_roatationangle = angle;
    WB_LOG("WBContainer::OnNetSetRotateAngle %u,%d.\n", m_wb_id, angle);
    if (m_notify != nullptr) m_notify->OnSetRotateAngle(m_wb_id, angle);
}

void WBContainer::OnNetSetScroll(const tagPOINT& pos) {
    m_data->m_status.m_lefttop_position = pos;
    if (m_notify != nullptr) m_notify->OnSetScrollPosition(m_wb_id, pos);
}

void WBContainer::OnNetSetIndicator(const tagPOINT& pos) {
    m_data->m_status.m_indicator_point = pos;
    if (m_notify != nullptr) m_notify->OnSetIndicator(m_wb_id, pos);
}

void WBContainer::OnNetActive(bool active) {
    WB_LOG("WBContainer::OnNetActive %u,%d.\n", m_wb_id, active ? 1 : 0);
    if (m_notify != nullptr) m_notify->OnActiveWB(m_wb_id);
}

void WBContainer::OnNetAction(const char* action) {
    if (action == nullptr || action[0] == 0) return;
    WB_LOG("WBContainer::OnNetAction %u,%s.\n", m_wb_id, action);
    if (m_notify != nullptr) m_notify->OnAction(m_wb_id, action);
}

void WBContainer::OnNetAddObject(int32_t n, WBGraphicsObj* obj) {
    if (obj == nullptr) return;
    WBPageData* page = GetPage(n);
    if (page == nullptr) {
        WB_LOG("WBContainer::OnNetAddObject Fail %u,{%d,%d}.\n", m_wb_id, static_cast<int>(obj->m_id),
               static_cast<int>(obj->m_obj_type));
        WBDataHelper::FreeWBGraphicsObj(obj);
        return;
    }
    auto& list = page->m_graphicsobj_list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        WBGraphicsObj* stored = *it;
        if (stored == nullptr || stored->m_id != obj->m_id) continue;
        // Our own insert coming back, or one made again: the server holds the object once,
        // at the end of the page.
        if (stored->m_obj_type != obj->m_obj_type || WBDataHelper::AutoDeepCopy(stored, obj) == nullptr) {
            WBDataHelper::FreeWBGraphicsObj(stored);
            stored = obj;
        } else {
            WBDataHelper::FreeWBGraphicsObj(obj);
        }
        list.erase(it);
        list.push_back(stored);
        WB_LOG("WBContainer::OnNetAddObject replaced %u,{%d,%d}.\n", m_wb_id, static_cast<int>(stored->m_id),
               static_cast<int>(stored->m_obj_type));
        if (m_notify != nullptr) m_notify->OnModifyWBObject(m_wb_id, n, stored);
        return;
    }
    list.push_back(obj);
    WB_LOG("WBContainer::OnNetAddObject %u,{%d,%d}.\n", m_wb_id, static_cast<int>(obj->m_id),
           static_cast<int>(obj->m_obj_type));
    if (m_notify != nullptr) m_notify->OnAddWBObject(m_wb_id, n, obj);
}

void WBContainer::OnNetModifyObject(int32_t n, WBGraphicsObj* obj) {
    if (obj == nullptr || GetPage(n) == nullptr) return;
    // The listener hears only of objects the board holds.
    if (!WBPageModifyObject(n, obj)) {
        WB_LOG("WBContainer::OnNetModifyObject Fail %u,{%d,%d}.\n", m_wb_id, static_cast<int>(obj->m_id),
               static_cast<int>(obj->m_obj_type));
        return;
    }
    WB_LOG("WBContainer::OnNetModifyObject %u,{%d,%d}.\n", m_wb_id, static_cast<int>(obj->m_id),
           static_cast<int>(obj->m_obj_type));
    if (m_notify != nullptr) m_notify->OnModifyWBObject(m_wb_id, n, obj);
}

void WBContainer::OnNetDelObject(int32_t n, uint32_t objId) {
    if (FindObject(n, objId) == nullptr) {
        WB_LOG("WBContainer::OnNetDelObject Fail %u,%d.\n", m_wb_id, static_cast<int>(objId));
        return;
    }
    WB_LOG("WBContainer::OnNetDelObject %u,%d.\n", m_wb_id, static_cast<int>(objId));
    if (m_notify != nullptr) m_notify->OnRemoveWBObject(m_wb_id, n, objId);
    WBPageRemoveObject(n, objId);
}

void WBContainer::OnNetReloadDoc(const TiXmlElement* doc) {
    if (doc == nullptr || !m_data->m_document.Load(doc)) return;
    WB_LOG("WBContainer::OnNetReloadDoc %u, %u pages.\n", m_wb_id,
           static_cast<unsigned>(m_data->m_document.m_page_vector.size()));
    if (m_notify != nullptr) {
        m_notify->OnInitWB(m_wb_id, m_data.get());
        m_notify->OnWBReady(m_wb_id);
    }
}

void WBContainer::OnNetRecvWBFile(const _GUID& file, const char* link, uint32_t appId, uint32_t checkCode) {
    WB_LOG("WBContainer::OnNetRecvWBFile %u.\n", m_wb_id);
    if (m_notify != nullptr) m_notify->OnWillRecvFile(m_wb_id, &file);
    const WBDocData& doc = m_data->m_document;
    const bool mainFile = ContainerSameGuid(file, doc.m_file_guid);
    bool limited = false;
    if (mainFile) {
        m_remote_file = std::make_unique<RemoteFile>();
        m_remote_file->appId = static_cast<uint16_t>(appId);
        m_remote_file->checkCode = checkCode;
        m_remote_file->link = link != nullptr ? link : "";
        limited = doc.m_page_count >= 2 && doc.m_doc_type != 2;
    }
    if (m_files == nullptr) return;
    m_files->AddRemoteFile(m_wb_id, file, mainFile, limited, link != nullptr ? link : "", static_cast<uint16_t>(appId),
                           checkCode);
    m_files->RecvFile(file, ContainerSubFile(m_data->m_status.m_page));
}

void WBContainer::OnNetRemoveWBFile(const _GUID& file) {
    WB_LOG("WBContainer::OnNetRemoveWBFile %u.\n", m_wb_id);
    if (m_notify != nullptr) m_notify->OnStopRecvFile(m_wb_id, &file);
    if (m_files != nullptr) m_files->RemoveAllFile(file);
}

// ---- file events

void WBContainer::OnGetSubFile(const _GUID& file, uint32_t index, WSUBFILEITEM* item) {
    const WBDocData& doc = m_data->m_document;
    if (item == nullptr || !ContainerSameGuid(file, doc.m_file_guid) || doc.m_is_save_stream_in_page ||
        index >= doc.m_page_count)
        return;
    WBPageData* page = GetPage(static_cast<int32_t>(index) + 1);
    if (page == nullptr) return;
    const std::string path = ContainerUtf8(ContainerField(item->szFilePath, WSUBFILEITEM_PATH_CHARS).c_str(), 4096);
    std::string dir, title, ext;
    if (path.empty() || !MultiWBGlobalConfig::GetFilePathInfo(path, &dir, &title, &ext)) return;
    const std::string name = title + "." + ext;
    page->SetBg(file, name.c_str(), 0, 0, doc.m_is_save_stream_in_page, doc.m_page_size);
    if (m_notify != nullptr) m_notify->OnRecvSubFileComplete(m_wb_id, &file, index, page->m_bg);
    WB_LOG("WBContainer::OnGetSubFile %u,%d,%s.\n", m_wb_id, static_cast<int>(index), name.c_str());
}

void WBContainer::OnFileError(const _GUID& file, bool sending) {
    WB_LOG("WBContainer::OnFileError %u,%d.\n", m_wb_id, sending ? 1 : 0);
    if (m_notify == nullptr) return;
    if (sending)
        m_notify->OnSendFileProgress(m_wb_id, &file, -1);
    else
        m_notify->OnRecvFileProgress(m_wb_id, &file, -1);
}

void WBContainer::OnFileFinished(const _GUID& file, bool sending) {
    WB_LOG("WBContainer::OnFileFinished %u,%d.\n", m_wb_id, sending ? 1 : 0);
    if (m_notify == nullptr) return;
    if (sending)
        m_notify->OnSendFileComplete(m_wb_id, &file);
    else
        m_notify->OnRecvFileComplete(m_wb_id, &file);
}

void WBContainer::OnFileProgress(const _GUID& file, bool sending, uint32_t total, uint32_t done) {
    const int32_t percent =
        total == 0 ? 0 : static_cast<int32_t>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    const WBDocData& doc = m_data->m_document;
    if (!sending && ContainerSameGuid(file, doc.m_file_guid) && doc.m_page_count > 1) return;
    if (m_notify == nullptr) return;
    if (sending)
        m_notify->OnSendFileProgress(m_wb_id, &file, percent);
    else
        m_notify->OnRecvFileProgress(m_wb_id, &file, percent);
}

}  // namespace multiwhiteboard
