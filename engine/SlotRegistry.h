// The scene's slot arrays: first-free allocation, counts and recounting, one mechanism for every kind.
#pragma once

namespace slots {

// First empty slot, or -1 when every slot is taken.
template <class T, int N>
int FirstFree(T* const (&table)[N])
{
    for (int i = 0; i < N; ++i)
        if (!table[i]) return i;
    return -1;
}

// Stores a new element and raises the count to cover its slot.
template <class T, int N>
void Claim(T* (&table)[N], int& count, int slot, T* element)
{
    table[slot] = element;
    if (count < slot + 1) count = slot + 1;
}

// Count = 1 + the highest occupied slot; an empty table keeps the old count.
template <class T, int N>
void Recount(T* const (&table)[N], int& count)
{
    for (int i = 0; i < N; ++i)
        if (table[i]) count = i + 1;
}

template <class T, int N>
bool InRange(T* const (&)[N], int slot)
{
    return slot >= 0 && slot < N;
}

// The element of a slot, or null for an empty slot or an index outside the table.
template <class T, int N>
T* At(T* const (&table)[N], int slot)
{
    return InRange(table, slot) ? table[slot] : nullptr;
}

// Constructs an element into the first free slot; -1 when full.
template <class T, int N, class... Args>
int Create(T* (&table)[N], int& count, Args&&... args)
{
    const int slot = FirstFree(table);
    if (slot < 0) return -1;
    Claim(table, count, slot, new T(static_cast<Args&&>(args)...));
    return slot;
}

// Constructs the element of a single-instance kind: 1, or 0 without constructing anything when
// the slot already holds one.
template <class T, class... Args>
int CreateSingle(T*& slot, Args&&... args)
{
    if (slot) return 0;
    slot = new T(static_cast<Args&&>(args)...);
    return 1;
}

// Destroys the element of a slot and empties it; the active flag is dropped first so that
// destructors that look around the scene see the element as gone.
template <class T>
void Destroy(T*& slot, bool clearActive)
{
    if (!slot) return;
    if (clearActive) slot->active = false;
    T* element = slot;
    slot = nullptr;
    delete element;
}

// The scene's deleting operation for slot-array kinds: slots outside the table address nothing.
template <class T, int N>
void Delete(T* (&table)[N], int& count, int slot)
{
    if (!InRange(table, slot)) return;
    Destroy(table[slot], true);
    Recount(table, count);
}

}  // namespace slots
