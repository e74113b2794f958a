// An ordered set of listener pointers (by pointer value, each at most once, not owned) that the
// businesses call in set order. The owner guards it with its own lock and holds that lock while
// it calls ForEach; a listener that adds or removes listeners from inside a call (on the same
// thread, the lock being recursive) does not disturb the walk: a listener removed meanwhile is
// not called, one added meanwhile is called from the next notification on.
#pragma once

#include <set>
#include <vector>

namespace zbp_port {

template <typename Listener>
class ZbpListenerSet {
public:
    void Add(Listener* l) { m_set.insert(l); }
    void Remove(Listener* l) { m_set.erase(l); }
    void Clear() { m_set.clear(); }
    bool Empty() const { return m_set.empty(); }

    template <typename Call>
    void ForEach(Call&& call) {
        const std::vector<Listener*> snapshot(m_set.begin(), m_set.end());
        for (Listener* l : snapshot)
            if (m_set.count(l) != 0) call(l);
    }

private:
    std::set<Listener*> m_set;
};

}  // namespace zbp_port
