#pragma once
#include <array>
#include <cstddef>

namespace corvane {

// A first-in first-out queue of at most N items held in place: pushing and
// popping never allocate, and a push into a full ring drops the oldest item.
template <typename T, size_t N>
class BoundedRing {
public:
    static constexpr size_t kCapacity = N;

    // The slot for a new last item (its old contents are left for the caller to overwrite).
    T& PushSlot()
    {
        if (m_count == N)
            PopFront();
        T& slot = m_items[(m_first + m_count) % N];
        ++m_count;
        return slot;
    }
    T& Front() { return m_items[m_first]; }
    void PopFront()
    {
        m_first = (m_first + 1) % N;
        --m_count;
    }
    bool Empty() const { return m_count == 0; }
    size_t Size() const { return m_count; }
    void Clear() { m_first = m_count = 0; }

private:
    std::array<T, N> m_items{};
    size_t m_first = 0;
    size_t m_count = 0;
};

} // namespace corvane
