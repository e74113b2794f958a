// The row of the recorded-file lists (nib "ZMFileFolderCell", reuse identifier
// "ZMFileFolderCell", 75 points high in its table): the file's icon ("file_icon_video"), its
// title and its recording start as the server sent it. Setting a record shows its texts (an
// absent text shows empty); the cell keeps no reference to the record.
//
// The outlets carry their names ("fileImageView", "fileName", "fileTime") as accessibility
// identifiers. Main thread only.
#pragma once

#include <memory>

#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class tagRecordFileInfoObj;

class ZMFileFolderCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kNibName = "ZMFileFolderCell";
    static constexpr const char* kReuseIdentifier = "ZMFileFolderCell";
    static constexpr double kRowHeight = 75;

    explicit ZMFileFolderCell(zmplatform::UITableViewCellStyle style = zmplatform::UITableViewCellStyle::Default,
                              std::string reuseIdentifier = kReuseIdentifier);
    // Puts the nib's builder in place (idempotent).
    static void registerNib();
    static std::shared_ptr<ZMFileFolderCell> fromNib();
    // Registers the nib's cells on table under kReuseIdentifier.
    static void registerOn(zmplatform::UITableView& table);

    void awakeFromNib();
    void setRecordFileInfo(const tagRecordFileInfoObj* record);

    zmplatform::UIImageView* fileImageView() const { return m_image.get(); }
    zmplatform::UILabel* fileName() const { return m_name.get(); }
    zmplatform::UILabel* fileTime() const { return m_time.get(); }

    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UIImageView> m_image;
    std::shared_ptr<zmplatform::UILabel> m_name, m_time;
};
