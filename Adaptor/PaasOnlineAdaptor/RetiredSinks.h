// Sinks taken back from the presence client. Its registries call listeners without their lock:
// a call may be under way on a sink at the moment it is removed, and nothing tells when that
// call has ended (the registry may have picked the sink and not yet entered it), so a removed
// sink is never freed. It is kept, inert, and handed to the next adaptor made over the same
// client object, which makes it live again; a late call from that client then reaches the
// client's current adaptor, which is where its events belong. So the sinks kept for a client
// never outnumber its adaptors alive at once, whatever the number of adaptors made and let go;
// and once the client itself has been freed (the component torn down through OnlineMgrAdaptor),
// its sinks are freed too.
// A sink is never shared by two live adaptors (the registries tell listeners apart by address).
//
// Lock: one leaf mutex per sink type, held only to store or take a sink.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <class Sink>
class RetiredSinks {
public:
    // A sink kept from an adaptor over client, or a new one. A null client has no registry:
    // its sinks are never kept.
    static std::shared_ptr<Sink> take(const void* client) {
        if (client != nullptr) {
            Store& store = shared();
            std::lock_guard<std::mutex> g(store.lock);
            for (auto it = store.kept.begin(); it != store.kept.end(); ++it) {
                if (it->first != client) continue;
                std::shared_ptr<Sink> sink = std::move(it->second);
                store.kept.erase(it);
                return sink;
            }
        }
        return std::make_shared<Sink>();
    }

    // Keeps a sink that has been removed from client (and made inert) for the next adaptor.
    static void retire(const void* client, std::shared_ptr<Sink> sink) {
        if (client == nullptr || sink == nullptr) return;
        Store& store = shared();
        std::lock_guard<std::mutex> g(store.lock);
        store.kept.emplace_back(client, std::move(sink));
    }

    // Frees the sinks kept for client: for a client that has been freed, once nothing it started
    // can be under way any more.
    static void forget(const void* client) {
        if (client == nullptr) return;
        std::vector<std::shared_ptr<Sink>> gone;
        Store& store = shared();
        std::lock_guard<std::mutex> g(store.lock);
        for (auto it = store.kept.begin(); it != store.kept.end();) {
            if (it->first == client) {
                gone.push_back(std::move(it->second));
                it = store.kept.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Sinks kept and not yet handed out again.
    static size_t keptCount() {
        Store& store = shared();
        std::lock_guard<std::mutex> g(store.lock);
        return store.kept.size();
    }

private:
    struct Store {
        std::mutex lock;
        std::vector<std::pair<const void*, std::shared_ptr<Sink>>> kept;
    };
    // Never destroyed, so never torn down under a late call at exit either.
    static Store& shared() {
        static Store* store = new Store;
        return *store;
    }
};
