#pragma once

// The uniform-cost best-first search both search annotators run: nodes come from one pool of
// poolSize nodes reserved when the search is made, the open nodes sit in a binary heap on their
// cost so far (the lowest first, the earlier-made node among equals), and a fixed hash table finds
// the node of a state. A successor whose state already has a node at no higher cost is dropped;
// a cheaper way to a state re-parents its node and puts it back in the heap; once the pool is
// full, successors of new states are dropped. So one search holds at most poolSize nodes and its
// memory is fixed by poolSize whatever the track.
//
// State: a copyable value with `Key key() const`; Key is equality-comparable and has
// `uint64_t hash() const`.
//
// Threads: one search runs on its caller's thread (the message thread); searches share nothing.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

template <typename State>
class BestFirstSearch
{
public:
    static constexpr int poolSize = 100000;
    static constexpr int noNode = -1;

    struct Node
    {
        State state;
        float g = 0.0f;      // cost from the start
        int parent = noNode; // node index
        int heapIndex = noNode;
    };

    BestFirstSearch()
    {
        nodes.reserve (poolSize);
        heap.reserve (poolSize);
        table.assign (tableSize, noNode);
    }

    /** Runs from `start` until a node for which isGoal(state) holds leaves the heap, and returns
        that node's index; noNode when the heap runs empty first. expand(state, add) generates a
        node's successors by calling add(successorState, stepCost) for each. */
    template <typename IsGoal, typename Expand>
    int run (const State& start, IsGoal&& isGoal, Expand&& expand)
    {
        const int first = makeNode (start, 0.0f, noNode);
        push (first);

        while (! heap.empty())
        {
            const int current = pop();
            const auto state = nodes[(size_t) current].state;

            if (isGoal (state))
                return current;

            const float g = nodes[(size_t) current].g;
            expand (state,
                    [this, current, g] (const State& successor, float cost) { offer (successor, g + cost, current); });
        }

        return noNode;
    }

    /** The node indices from the start to `goal`. */
    std::vector<int> pathTo (int goal) const
    {
        std::vector<int> path;
        for (int node = goal; node != noNode; node = nodes[(size_t) node].parent)
            path.push_back (node);
        return { path.rbegin(), path.rend() };
    }

    const Node& node (int index) const { return nodes[(size_t) index]; }
    int numNodes() const noexcept { return (int) nodes.size(); }

    /** Bytes the search reserves, whatever the track: the pool, the heap and the hash table. */
    static constexpr size_t reservedBytes() noexcept
    {
        return (size_t) poolSize * (sizeof (Node) + sizeof (int)) + (size_t) tableSize * sizeof (int);
    }

private:
    static constexpr int tableSize = 1 << 18; // above twice poolSize: probes stay short
    static constexpr uint32_t tableMask = tableSize - 1;

    void offer (const State& successor, float g, int parent)
    {
        const auto key = successor.key();
        auto slot = (uint32_t) key.hash() & tableMask;

        for (; table[slot] != noNode; slot = (slot + 1) & tableMask)
        {
            auto& existing = nodes[(size_t) table[slot]];
            if (! (existing.state.key() == key))
                continue;

            if (existing.g <= g)
                return;

            existing.g = g;
            existing.parent = parent;
            existing.state = successor;

            if (existing.heapIndex == noNode)
                push (table[slot]);
            else
                siftUp (existing.heapIndex);
            return;
        }

        if ((int) nodes.size() >= poolSize)
            return;

        table[slot] = makeNode (successor, g, parent);
        push (table[slot]);
    }

    int makeNode (const State& state, float g, int parent)
    {
        nodes.push_back ({ state, g, parent, noNode });
        return (int) nodes.size() - 1;
    }

    bool before (int a, int b) const noexcept
    {
        const float ga = nodes[(size_t) a].g, gb = nodes[(size_t) b].g;
        return ga < gb || (ga == gb && a < b);
    }

    void place (int heapPosition, int node)
    {
        heap[(size_t) heapPosition] = node;
        nodes[(size_t) node].heapIndex = heapPosition;
    }

    void push (int node)
    {
        heap.push_back (node);
        place ((int) heap.size() - 1, node);
        siftUp ((int) heap.size() - 1);
    }

    int pop()
    {
        const int top = heap.front();
        const int last = heap.back();
        heap.pop_back();
        nodes[(size_t) top].heapIndex = noNode;

        if (! heap.empty())
        {
            place (0, last);
            siftDown (0);
        }

        return top;
    }

    void siftUp (int position)
    {
        const int node = heap[(size_t) position];

        while (position > 0)
        {
            const int parent = (position - 1) / 2;
            if (! before (node, heap[(size_t) parent]))
                break;
            place (position, heap[(size_t) parent]);
            position = parent;
        }

        place (position, node);
    }

    void siftDown (int position)
    {
        const int node = heap[(size_t) position];
        const int count = (int) heap.size();

        for (;;)
        {
            int child = 2 * position + 1;
            if (child >= count)
                break;
            if (child + 1 < count && before (heap[(size_t) child + 1], heap[(size_t) child]))
                ++child;
            if (! before (heap[(size_t) child], node))
                break;
            place (position, heap[(size_t) child]);
            position = child;
        }

        place (position, node);
    }

    std::vector<Node> nodes; // the pool; nodes stay until the search ends
    std::vector<int> heap;   // open nodes
    std::vector<int> table;  // node index by state hash, linear probing
};

/** The state identity of both searches: an event range and, for the finger search, the index of
    a fingering among those listed for the range. */
struct SearchKey
{
    int32_t first = 0;
    int32_t last = 0;
    int32_t alternative = 0;

    bool operator== (const SearchKey& other) const noexcept
    {
        return first == other.first && last == other.last && alternative == other.alternative;
    }

    uint64_t hash() const noexcept
    {
        auto h = (uint64_t) (uint32_t) first * 0x9E3779B97F4A7C15ull;
        h ^= ((uint64_t) (uint32_t) last + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= ((uint64_t) (uint32_t) alternative + 0x165667B19E3779F9ull) * 0x27D4EB2F165667C5ull;
        return h ^ (h >> 29);
    }
};
