// The two rows of the settings list. SettingsCell: a title on the left, a right-aligned detail
// text ending 10 points before a disclosure arrow. ZMSettingSwitchCell: a title and a switch
// whose changes by the user go to the callback the screen sets (returnSwitchValueWithName);
// setting the switch in code calls nothing. Both carry the row's item (settingItem).
//
// Made by the table from their reuse identifiers; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/TableView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ValueControls.h"

class SettingsCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "SettingsCell";
    SettingsCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);

    const std::optional<std::string>& textStr() const { return m_textStr; }
    void setTextStr(std::optional<std::string> text);
    const std::optional<std::string>& detailTextStr() const { return m_detailTextStr; }
    void setDetailTextStr(std::optional<std::string> text);
    long settingItem() const { return m_settingItem; }
    void setSettingItem(long item) { m_settingItem = item; }

    zmplatform::UILabel* customTextLabel() const { return m_textLabel.get(); }
    zmplatform::UILabel* customDetailTextLabel() const { return m_detailLabel.get(); }
    zmplatform::UIImageView* indicatorArrow() const { return m_arrow.get(); }

    void layoutSubviews() override;

private:
    std::optional<std::string> m_textStr, m_detailTextStr;
    long m_settingItem = 0;
    std::shared_ptr<zmplatform::UILabel> m_textLabel, m_detailLabel;
    std::shared_ptr<zmplatform::UIImageView> m_arrow;
};

class ZMSettingSwitchCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "SettingSwitchCell";
    using Closure = std::function<void(ZMSettingSwitchCell& cell, bool on)>;
    ZMSettingSwitchCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);

    long settingItem() const { return m_settingItem; }
    void setSettingItem(long item) { m_settingItem = item; }
    const std::optional<std::string>& textStr() const { return m_textStr; }
    void setTextStr(std::optional<std::string> text);
    zmplatform::UILabel* customTextLabel() const { return m_textLabel.get(); }
    zmplatform::UISwitch* cellRightSwitch() const { return m_switch.get(); }

    // Keeps the callback, replacing an earlier one.
    void returnSwitchValueWithName(Closure closure) { m_closure = std::move(closure); }
    bool hasClosure() const { return static_cast<bool>(m_closure); }
    void switchDidChange(zmplatform::UISwitch& sw);

    void layoutSubviews() override;

private:
    long m_settingItem = 0;
    std::optional<std::string> m_textStr;
    std::shared_ptr<zmplatform::UILabel> m_textLabel;
    std::shared_ptr<zmplatform::UISwitch> m_switch;
    Closure m_closure;
};
