// The two choosers of the language the local user hears a translated meeting in, both
// full-window overlays over the key window (black at 0.48) listing the room's translation
// languages in the engine's order, and both writing the choice through the translation
// adaptor (the local user's receive language, sent to the room). A language without a code is
// listed but never written.
//
// ZMMainAudioTranslationView, the start-up chooser: a centred card (title, list, "Ok") that
// always opens on the first language. "Ok" writes the highlighted language (nothing with an
// empty list), runs selectHandle and closes; a touch outside the card's controls runs
// dismissHandler and closes. Exactly one of the two runs (dismissHandler too when the card goes
// unanswered). installAsLanguageChooser makes it
// the front service's chooser during a room's start-up (select: the start-up goes on;
// dismiss: it is cancelled).
//
// ZMMoreAudioTranslationSelectView, the in-meeting chooser: a bottom sheet whose check mark is
// on the local user's receive language, else on the first row; a tap on a row writes it, runs
// selectHandler with it and closes; the close mark or a touch outside closes without writing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Classes/records/TranslateRecords.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

// A row of either chooser (from the nibs "ZMMainAudioTranslationCell" and
// "ZMMoreAudioTranslationSelectCell").
class ZMAudioTranslationCell : public zmplatform::UITableViewCell {
public:
    explicit ZMAudioTranslationCell(std::string reuseIdentifier);
    void awakeFromNib();
    std::weak_ptr<zmplatform::UILabel> titleLabel;
    std::weak_ptr<zmplatform::UIImageView> selectImagView;
    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_title;
    std::shared_ptr<zmplatform::UIImageView> m_check;
};

class ZMMainAudioTranslationView : public zmplatform::UIView,
                                   public zmplatform::UITableViewDataSource,
                                   public zmplatform::UITableViewDelegate {
public:
    static constexpr const char* kCellNib = "ZMMainAudioTranslationCell";
    using Languages = std::vector<std::shared_ptr<TranslateLanguageObj>>;

    // A new chooser over the key window with its four edges pinned (no callbacks set); null
    // without a key window.
    static std::shared_ptr<ZMMainAudioTranslationView> showMainAudioTranslationView();
    // Makes the chooser the front service's receive-language chooser.
    static void installAsLanguageChooser();

    static std::shared_ptr<ZMMainAudioTranslationView> create();
    ZMMainAudioTranslationView();
    // A card that goes without an answer (taken off the window by someone else) runs
    // dismissHandler, so that a start-up waiting on it ends.
    ~ZMMainAudioTranslationView() override;

    std::function<void()> selectHandle;
    std::function<void()> dismissHandler;

    const Languages& sourceArr() const { return m_sourceArr; }
    int64_t selectIndex() const { return m_selectIndex; }
    zmplatform::UILabel* titleLabel() const { return m_titleLabel.get(); }
    zmplatform::UITableView* tableView() const { return m_table.get(); }
    zmplatform::UIButton* sureButton() const { return m_sure.get(); }
    zmplatform::UIView* card() const { return m_card.get(); }

    void selectLanguageConfirm(int64_t row);
    void onSureBtnClicked();
    void dismissMoreAudioTranslationSelectView() { removeFromSuperview(); }
    void touchesBegan(const zmplatform::UITouchSet& touches, const zmplatform::UIEvent& event) override;
    void layoutSubviews() override;

    long numberOfRowsInSection(zmplatform::UITableView&, long) override { return static_cast<long>(m_sourceArr.size()); }
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath p) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView&, zmplatform::NSIndexPath) override { return 40; }
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath p) override;

private:
    void setUp();
    Languages m_sourceArr;
    int64_t m_selectIndex = 0;
    bool m_answered = false;
    std::shared_ptr<zmplatform::UIView> m_card, m_header, m_line;
    std::shared_ptr<zmplatform::UILabel> m_titleLabel;
    std::shared_ptr<zmplatform::UITableView> m_table;
    std::shared_ptr<zmplatform::UIButton> m_sure;
};

class ZMMoreAudioTranslationSelectView : public zmplatform::UIView,
                                         public zmplatform::UITableViewDataSource,
                                         public zmplatform::UITableViewDelegate {
public:
    static constexpr const char* kCellNib = "ZMMoreAudioTranslationSelectCell";
    using Languages = std::vector<std::shared_ptr<TranslateLanguageObj>>;

    // A new sheet over the key window with its four edges pinned; null without a key window.
    static std::shared_ptr<ZMMoreAudioTranslationSelectView> show();
    static void showMoreAudioTranslationSelectView() { show(); }

    static std::shared_ptr<ZMMoreAudioTranslationSelectView> create();
    ZMMoreAudioTranslationSelectView();

    std::function<void(const std::shared_ptr<TranslateLanguageObj>&)> selectHandler;

    const Languages& sourceArr() const { return m_sourceArr; }
    // The row whose check mark shows.
    long markedRow() const;
    zmplatform::UITableView* tableView() const { return m_table.get(); }
    zmplatform::UIView* sheet() const { return m_sheet.get(); }
    zmplatform::UIImageView* closeImageView() const { return m_close.get(); }

    void selectLanguageConfirm(int64_t row);
    void dismissMoreAudioTranslationSelectView() { removeFromSuperview(); }
    void touchesBegan(const zmplatform::UITouchSet& touches, const zmplatform::UIEvent& event) override;
    void layoutSubviews() override;

    long numberOfRowsInSection(zmplatform::UITableView&, long) override { return static_cast<long>(m_sourceArr.size()); }
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath p) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView&, zmplatform::NSIndexPath) override { return 48; }
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath p) override;

private:
    void setUp();
    Languages m_sourceArr;
    bool m_chosen = false;
    std::shared_ptr<zmplatform::UIView> m_sheet, m_header;
    std::shared_ptr<zmplatform::UILabel> m_titleLabel;
    std::shared_ptr<zmplatform::UIImageView> m_close;
    std::shared_ptr<zmplatform::UITableView> m_table;
};
