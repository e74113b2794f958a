#include "Classes/MeetingFront/Contacts/ViewModel/DeptNodeViewModel.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

#include "Classes/Utils/Category/ZMSort.h"

namespace {

int64_t IdOf(const DeptNodeViewModel& node) { return node.deptInfo() ? node.deptInfo()->ID : 0; }

}  // namespace

DeptNodeViewModel::~DeptNodeViewModel() {
    List pending = std::move(m_children);
    while (!pending.empty()) {
        std::shared_ptr<DeptNodeViewModel> node = std::move(pending.back());
        pending.pop_back();
        if (node && node.use_count() == 1) {
            for (auto& child : node->m_children) pending.push_back(std::move(child));
            node->m_children.clear();
        }
    }
}

void DeptNodeViewModel::initWith(const std::shared_ptr<tagDeptNodeObj>& node, const DeptUserDict& users) {
    if (!node) return;
    auto usersOf = [&users](const std::shared_ptr<tagDeptInfoObj>& info) {
        if (!info) return UserList();
        auto it = users.find(info->ID);
        return it == users.end() ? UserList() : OnlineUserViewModel::sortedByNickname(it->second);
    };
    m_deptInfo = node->data;
    m_userList = usersOf(m_deptInfo);
    std::set<int64_t> seen = {m_deptInfo ? m_deptInfo->ID : 0};
    std::vector<std::pair<const tagDeptNodeObj*, DeptNodeViewModel*>> pending = {{node.get(), this}};
    while (!pending.empty()) {
        auto [record, model] = pending.back();
        pending.pop_back();
        const size_t firstPending = pending.size();
        for (const auto& child : record->children) {
            if (!child || !seen.insert(child->data ? child->data->ID : 0).second) continue;
            auto childModel = ZMViewModel::create<DeptNodeViewModel>();
            childModel->m_deptInfo = child->data;
            childModel->m_userList = usersOf(child->data);
            model->m_children.push_back(childModel);
            pending.emplace_back(child.get(), childModel.get());
        }
        // The first child in reply order is walked first, so a department listed below two
        // siblings is built below the first of them.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstPending), pending.end());
        model->m_children = sortedByDeptName(model->m_children);
    }
}

DeptNodeViewModel::List DeptNodeViewModel::sortedByDeptName(const List& nodes) {
    List result;
    ZMSort::sortWithKeyPath(
        nodes,
        [](const std::shared_ptr<DeptNodeViewModel>& node) {
            return node && node->m_deptInfo ? ZMSort::KeyValue(node->m_deptInfo->name) : ZMSort::KeyValue();
        },
        0, result);
    return result;
}

bool DeptNodeViewModel::isAllUserSelected() const {
    // A node answers its own flag when empty, else whether all its users and all its children
    // answer yes: so the subtree answers yes when every user in it is selected and every empty
    // department in it is.
    std::vector<const DeptNodeViewModel*> pending = {this};
    while (!pending.empty()) {
        const DeptNodeViewModel* node = pending.back();
        pending.pop_back();
        if (node->m_userList.empty() && node->m_children.empty()) {
            if (!node->m_isSelected.get()) return false;
            continue;
        }
        for (const auto& user : node->m_userList)
            if (user && !user->isSelected()) return false;
        for (const auto& child : node->m_children)
            if (child) pending.push_back(child.get());
    }
    return true;
}

void DeptNodeViewModel::changeSubDeptSelectStatus(bool selected) {
    std::vector<DeptNodeViewModel*> pending;
    for (const auto& child : m_children)
        if (child) pending.push_back(child.get());
    for (const auto& user : m_userList)
        if (user) user->setIsSelected(selected);
    while (!pending.empty()) {
        DeptNodeViewModel* node = pending.back();
        pending.pop_back();
        for (const auto& user : node->m_userList)
            if (user) user->setIsSelected(selected);
        for (const auto& child : node->m_children)
            if (child) pending.push_back(child.get());
        node->m_isSelected.set(selected);
    }
    m_isSelected.set(selected);
}

std::shared_ptr<DeptNodeViewModel::UserList> DeptNodeViewModel::deptAllUserList() {
    if (m_deptAllUserList) return m_deptAllUserList;
    auto list = std::make_shared<UserList>();
    // Depth first in children order: the pending nodes go on in reverse.
    std::vector<const DeptNodeViewModel*> pending = {this};
    while (!pending.empty()) {
        const DeptNodeViewModel* node = pending.back();
        pending.pop_back();
        list->insert(list->end(), node->m_userList.begin(), node->m_userList.end());
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
            if (*it) pending.push_back(it->get());
    }
    m_deptAllUserList = list;
    return list;
}

bool DeptNodeViewModel::isEqual(const DeptNodeViewModel& other) const {
    std::vector<std::pair<const DeptNodeViewModel*, const DeptNodeViewModel*>> pending = {{this, &other}};
    while (!pending.empty()) {
        auto [mine, theirs] = pending.back();
        pending.pop_back();
        if (IdOf(*mine) != IdOf(*theirs) || mine->m_children.size() != theirs->m_children.size()) return false;
        std::map<int64_t, const DeptNodeViewModel*> byId;
        for (const auto& child : mine->m_children)
            if (child) byId[IdOf(*child)] = child.get();
        for (const auto& child : theirs->m_children) {
            if (!child) return false;
            auto it = byId.find(IdOf(*child));
            if (it == byId.end()) return false;
            pending.emplace_back(it->second, child.get());
            byId.erase(it);
        }
        if (!byId.empty()) return false;
    }
    return true;
}

void DeptNodeViewModel::updateWithData(const std::shared_ptr<DeptNodeViewModel>& fresh) {
    if (!fresh || fresh.get() == this) return;
    std::vector<std::pair<DeptNodeViewModel*, std::shared_ptr<DeptNodeViewModel>>> pending = {{this, fresh}};
    while (!pending.empty()) {
        auto [held, update] = std::move(pending.back());
        pending.pop_back();
        held->m_userList = update->m_userList;
        std::map<int64_t, std::shared_ptr<DeptNodeViewModel>> current;
        for (const auto& child : held->m_children)
            if (child) current[IdOf(*child)] = child;
        std::set<int64_t> kept;
        List appended;
        for (const auto& child : update->m_children) {
            if (!child) continue;
            const int64_t id = IdOf(*child);
            if (!kept.insert(id).second) continue;  // a repeated department: the first counts
            auto it = current.find(id);
            if (it == current.end()) appended.push_back(child);
            else if (it->second != child) pending.emplace_back(it->second.get(), child);
        }
        List children;
        for (const auto& child : held->m_children)
            if (child && current[IdOf(*child)] == child && kept.count(IdOf(*child))) children.push_back(child);
        children.insert(children.end(), appended.begin(), appended.end());
        held->m_children = std::move(children);
        held->m_deptInfo = update->m_deptInfo;
        held->m_deptAllUserList.reset();
    }
}
