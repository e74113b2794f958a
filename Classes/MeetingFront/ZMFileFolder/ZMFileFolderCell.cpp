#include "Classes/MeetingFront/ZMFileFolder/ZMFileFolderCell.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/records/WebRecords.h"
#include "platform/uikit/Storyboard.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

ZMFileFolderCell::ZMFileFolderCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {}

void ZMFileFolderCell::registerNib() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    UINib::registerBuilder(kNibName, [] {
        auto cell = make<ZMFileFolderCell>();
        cell->awakeFromNib();
        return std::vector<std::shared_ptr<Object>>{cell};
    });
}

std::shared_ptr<ZMFileFolderCell> ZMFileFolderCell::fromNib() {
    registerNib();
    return std::dynamic_pointer_cast<ZMFileFolderCell>(UINib::loadFirstView(kNibName));
}

void ZMFileFolderCell::registerOn(UITableView& table) {
    registerNib();
    table.registerCell(kReuseIdentifier,
                       [](const std::string&) { return std::static_pointer_cast<UITableViewCell>(fromNib()); });
}

void ZMFileFolderCell::awakeFromNib() {
    setBackgroundColor(UIColor::whiteColor());
    m_image = make<UIImageView>();
    m_image->setAccessibilityIdentifier("fileImageView");
    m_image->setImage(UIImage::imageNamed("file_icon_video"));
    m_image->setContentMode(UIViewContentMode::ScaleAspectFit);
    contentView()->addSubview(m_image);
    m_name = make<UILabel>();
    m_name->setAccessibilityIdentifier("fileName");
    m_name->setFont(UIFont::systemFontOfSize(16));
    m_name->setTextColor(zm_rgbByHexString("28282d"));
    contentView()->addSubview(m_name);
    m_time = make<UILabel>();
    m_time->setAccessibilityIdentifier("fileTime");
    m_time->setFont(UIFont::systemFontOfSize(13));
    m_time->setTextColor(zm_rgbByHexString("adb0b5"));
    contentView()->addSubview(m_time);
}

void ZMFileFolderCell::setRecordFileInfo(const tagRecordFileInfoObj* record) {
    m_name->setText(record ? record->rescTitle : std::string());
    m_time->setText(record ? record->startTime : std::string());
}

void ZMFileFolderCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat icon = 40;
    m_image->setFrame(CGRectMake(15, (b.size.height - icon) / 2, icon, icon));
    const CGFloat x = 15 + icon + 12;
    const CGFloat w = std::max<CGFloat>(0, b.size.width - x - 15);
    m_name->setFrame(CGRectMake(x, b.size.height / 2 - 22, w, 22));
    m_time->setFrame(CGRectMake(x, b.size.height / 2 + 2, w, 18));
}
