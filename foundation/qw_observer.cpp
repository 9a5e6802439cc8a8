#include "foundation/qw_observer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/qw_object.h"
#include "foundation/qw_trace.h"

namespace {

// The process-wide notification state: the mode and the two queues, where
// entry i of the object queue belongs to entry i of the observer queue.
struct Queues {
    int delayed = 0;
    std::vector<QW_ObjectObserver*> observers;
    std::vector<QW_Object*> objects;
};

// Never destroyed: objects that outlive static destruction still leave the queues safely.
Queues& State() {
    static Queues* queues = new Queues;
    return *queues;
}

// The pairs being delivered by PerformDelayedNotification. An observer or an
// object that goes away during delivery cancels its pairs here, so that the
// walk never reaches it.
struct Batch {
    std::vector<QW_ObjectObserver*> observers;
    std::vector<QW_Object*> objects;
    std::vector<char> cancelled;
    Batch* outer = nullptr;
};

Batch* g_batch = nullptr;

template <class Pred>
void CancelInBatches(Pred pred) {
    for (Batch* b = g_batch; b != nullptr; b = b->outer) {
        for (size_t i = 0; i < b->cancelled.size(); ++i) {
            if (pred(b->observers[i], b->objects[i])) b->cancelled[i] = 1;
        }
    }
}

// Removes every live pair that matches, keeping the two queues aligned.
template <class Pred>
void RemovePairs(Pred pred) {
    Queues& q = State();
    size_t n = std::min(q.observers.size(), q.objects.size());
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        if (pred(q.observers[i], q.objects[i])) continue;
        q.observers[out] = q.observers[i];
        q.objects[out] = q.objects[i];
        ++out;
    }
    q.observers.erase(q.observers.begin() + static_cast<std::ptrdiff_t>(out),
                      q.observers.begin() + static_cast<std::ptrdiff_t>(n));
    q.objects.erase(q.objects.begin() + static_cast<std::ptrdiff_t>(out),
                    q.objects.begin() + static_cast<std::ptrdiff_t>(n));
}

// An observer that reported itself finished: it leaves the object and is deleted.
void Finish(QW_ObjectObserver* observer, QW_Object* object, const char* tag) {
    if (object->DeregisterObserver(observer) != observer) QW_Trace("%s%s", tag, " Different observers");
    // Registered more than once: no entry may outlive the observer.
    object->_forgetObserver(observer);
    delete observer;
}

}  // namespace

QW_ObjectObserver::~QW_ObjectObserver() {
    // Whatever the mode, no queued pair may name an observer that is gone.
    RemovePairs([this](QW_ObjectObserver* o, QW_Object*) { return o == this; });
    CancelInBatches([this](QW_ObjectObserver* o, QW_Object*) { return o == this; });
}

int QW_ObjectObserver::SetDelayedNotification(int on) {
    Queues& q = State();
    if (on == q.delayed) {
        QW_Trace("QW_ObjectObserver::SetDelayedNotification Booleans: %d %d", on, q.delayed);
        return 0;
    }
    if (!q.observers.empty() || !q.objects.empty()) {
        QW_Trace("QW_ObjectObserver::SetDelayedNotification Lists: %d %d", static_cast<int>(q.observers.size()),
                 static_cast<int>(q.objects.size()));
    }
    q.delayed = on;
    return 1;
}

int QW_ObjectObserver::IsDelayedNotification() { return State().delayed; }

size_t QW_ObjectObserver::QueuedCount() { return State().observers.size(); }

void QW_ObjectObserver::NotifyApplication(QW_ObjectObserver* observer, QW_Object* object) {
    Queues& q = State();
    if (q.delayed) {
        // Queue unless the observer's first queued pair already names an equal object.
        auto first = std::find(q.observers.begin(), q.observers.end(), observer);
        bool queue = true;
        if (first != q.observers.end()) {
            size_t i = static_cast<size_t>(first - q.observers.begin());
            auto equal = [object](const QW_Object* queued) {
                return queued != nullptr && object->_objectEqual(queued);
            };
            if (i < q.objects.size() && equal(q.objects[i])) {
                // ... unless an earlier pair names an equal object (then j != i).
                queue = std::any_of(q.objects.begin(), q.objects.begin() + static_cast<std::ptrdiff_t>(i), equal);
            }
        }
        if (queue) {
            q.observers.push_back(observer);
            q.objects.push_back(object);
            object->everQueued_ = true;
        }
        return;
    }
    if (observer->Notify(object) == 1) Finish(observer, object, "QW_ObjectObserver::NotifyApplication()");
}

int QW_ObjectObserver::PerformDelayedNotification() {
    Queues& q = State();
    if (!q.delayed) {
        QW_Trace("QW_ObjectObserver::PerformDelayedNotification not enabled");
        return 0;
    }
    if (q.observers.size() != q.objects.size()) {
        QW_Trace("QW_ObjectObserver::PerformDelayedNotification entries: %d %d", static_cast<int>(q.observers.size()),
                 static_cast<int>(q.objects.size()));
    }
    size_t n = std::min(q.observers.size(), q.objects.size());
    Batch batch;
    batch.observers.assign(q.observers.begin(), q.observers.begin() + static_cast<std::ptrdiff_t>(n));
    batch.objects.assign(q.objects.begin(), q.objects.begin() + static_cast<std::ptrdiff_t>(n));
    batch.cancelled.assign(n, 0);
    batch.outer = g_batch;
    g_batch = &batch;
    struct Unlink {
        Batch& b;
        ~Unlink() { g_batch = b.outer; }
    } unlink{batch};

    for (size_t i = 0; i < n; ++i) {
        if (batch.cancelled[i]) continue;
        QW_Object* object = batch.objects[i];
        QW_ObjectObserver* observer = batch.observers[i];
        if (object == nullptr || observer == nullptr) {
            QW_Trace("QW_ObjectObserver::PerformDelayedNotification NULL: %d %d",
                     static_cast<int>(reinterpret_cast<intptr_t>(object)),
                     static_cast<int>(reinterpret_cast<intptr_t>(observer)));
            continue;
        }
        if (observer->Notify(object) == 1) Finish(observer, object, "QW_ObjectObserver::PerformDelayedNotification()");
    }
    // Notifications raised during delivery are dropped with the delivered ones.
    q.observers.clear();
    q.objects.clear();
    return 1;
}

void QW_ObjectObserver::RemoveSelfFromQueue() {
    Queues& q = State();
    if (!q.delayed) return;
    CancelInBatches([this](QW_ObjectObserver* o, QW_Object*) { return o == this; });
    for (;;) {
        auto it = std::find(q.observers.begin(), q.observers.end(), this);
        if (it == q.observers.end()) return;
        auto a = it - q.observers.begin();
        if (static_cast<size_t>(a) >= q.objects.size()) {
            QW_Trace("%s -- %s", "QW_ObjectObserver::RemoveSelfFromQueue", "List lengths differ");
            return;
        }
        q.observers.erase(it);
        q.objects.erase(q.objects.begin() + a);
    }
}

void QW_ObjectObserver::RemoveObjectFromQueue(const QW_Object* object) {
    // Every object destroyed comes here; the queue is nearly always empty.
    if (State().objects.empty() && g_batch == nullptr) return;
    RemovePairs([object](QW_ObjectObserver*, QW_Object* o) { return o == object; });
    CancelInBatches([object](QW_ObjectObserver*, QW_Object* o) { return o == object; });
}

QW_ObjectObserver::DelayedScope::DelayedScope() : previous_(IsDelayedNotification()) {
    if (!previous_) SetDelayedNotification(1);
}

QW_ObjectObserver::DelayedScope::~DelayedScope() {
    if (!previous_) SetDelayedNotification(0);
}
