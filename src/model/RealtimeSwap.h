#pragma once

// One counted reference that the message thread replaces while the render thread keeps using it.
//
// The render thread takes a counted reference with get(): it never blocks, never allocates and
// never destroys anything. The message thread publishes a new object with set() or clear(); the
// object it replaces is not released at once but moves to a release queue that only the message
// thread empties. The queue keeps one reference of its own, so a reference the render thread
// drops can never be the last one: objects are destroyed on the message thread only, by
// releasePending(), once nobody else holds them.
//
// How the take is made safe without a lock: a reader announces itself in `readers` before it
// loads the pointer and leaves after it has raised the count. releasePending() destroys nothing
// while a reader is announced; a reader that announces itself later can only load the newer
// pointer, and one that left has its reference counted. So an object is destroyed only when its
// count shows that the queue holds the last reference and no reader can still be between the
// pointer load and the increment.
//
// Threads: get() and isEmpty() from any thread. set(), publish(), clear() and releasePending() from
// the message thread only (one writer). set() and clear() drain the queue themselves (publish()
// leaves it to an owner that decides what may go, through releasePending (mayRelease)); the owner
// calls releasePending() from its regular message-thread tick so that objects the render thread
// was still holding go as soon as it lets them go. The destructor releases everything; no reader
// may be running then.
//
// ObjectType: a juce::ReferenceCountedObject (or anything with the same counting interface).

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

template <typename ObjectType>
class RealtimeSwap
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ObjectType>;

    RealtimeSwap() = default;

    ~RealtimeSwap()
    {
        if (auto* last = current.exchange (nullptr))
            last->decReferenceCount();

        pending.clear();
    }

    //==============================================================================
    /** A counted reference to the current object, or null. Any thread; lock-free, allocation-free
        and never destroys an object. */
    Ptr get() const noexcept
    {
        readers.fetch_add (1);
        Ptr result (current.load());
        readers.fetch_sub (1);
        return result;
    }

    /** True when no object is published. Any thread. */
    bool isEmpty() const noexcept { return current.load() == nullptr; }

    //==============================================================================
    /** Publishes newObject (or nothing, when null). The object it replaces joins the release
        queue, which is then drained. Message thread. */
    void set (Ptr newObject)
    {
        publish (std::move (newObject));
        releasePending();
    }

    /** Publishes as set() does, but leaves the queue to the owner's own releasePending (mayRelease)
        call. Message thread. */
    void publish (Ptr newObject)
    {
        auto* incoming = newObject.get();

        if (incoming == current.load())
            return; // already published

        // Room for the outgoing object first, so nothing can fail after the exchange.
        pending.reserve (pending.size() + 1);

        if (incoming != nullptr)
            incoming->incReferenceCount(); // the reference `current` holds

        if (auto* outgoing = current.exchange (incoming))
        {
            // The queue holds each object once: an object published again while it still waited
            // there has its queued reference already, and `current` just lets go of its own.
            if (! isPending (outgoing))
                pending.push_back (Ptr (outgoing));

            outgoing->decReferenceCountWithoutDeleting(); // never the last: the queue holds one
        }
    }

    void clear() { set (nullptr); }

    /** Destroys the queued objects that nobody but the queue holds any more. Message thread. */
    void releasePending()
    {
        releasePending ([] (const ObjectType&) { return true; });
    }

    /** The same, for an object whose destruction would take parts that someone else may still
        be using: mayRelease (object) is asked for each object only the queue holds, oldest first,
        and an object it refuses waits for a later call. Message thread. */
    template <typename MayRelease>
    void releasePending (MayRelease&& mayRelease)
    {
        if (pending.empty() || readers.load() != 0)
            return;

        std::vector<Ptr> released;

        for (auto it = pending.begin(); it != pending.end();)
        {
            if ((*it)->getReferenceCount() == 1 && mayRelease (static_cast<const ObjectType&> (**it)))
            {
                released.push_back (std::move (*it));
                it = pending.erase (it);
            }
            else
            {
                ++it;
            }
        }

        // The objects go here, after the queue is consistent again: a destructor may call back.
    }

    /** Objects waiting in the release queue. Message thread. */
    int getNumPending() const noexcept { return (int) pending.size(); }

    /** Calls visit (object) for the published object and each queued one. Message thread. */
    template <typename Visit>
    void forEachHeld (Visit&& visit) const
    {
        if (auto* published = current.load())
            visit (static_cast<const ObjectType&> (*published));

        for (const auto& queued : pending)
            visit (static_cast<const ObjectType&> (*queued));
    }

private:
    bool isPending (const ObjectType* object) const noexcept
    {
        for (const auto& queued : pending)
            if (queued.get() == object)
                return true;
        return false;
    }

    std::atomic<ObjectType*> current { nullptr };
    mutable std::atomic<int> readers { 0 };
    std::vector<Ptr> pending;

    JUCE_DECLARE_NON_COPYABLE (RealtimeSwap)
};
