// The command interpreter's word tables: a command's parameters, the script's conversions, and the
// first-match dispatch over a target's word list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/util.h"

namespace words {

// One command's parameters a to e, as the script sent them.
struct Args {
    const char* word;
    float a, b, c, d, e;
};

inline int Int(float x)
{
    return util_FloatToInt(x);
}

// The low 16 bits of the truncated value.
inline int16_t Short(float x)
{
    return static_cast<int16_t>(Int(x));
}

inline bool Flag(float x)
{
    return x != 0;
}

inline bool IntFlag(float x)
{
    return Int(x) != 0;
}

inline bool Contains(const char* word, const char* part)
{
    return std::strstr(word, part) != nullptr;
}

template <class Target>
struct Word {
    const char* text;
    void (*run)(Target&, const Args&);
};

// The first list word that occurs inside the record's word runs; false when none does.
template <class Target, size_t N>
bool RunFirstMatch(const Word<Target> (&list)[N], Target& target, const Args& args)
{
    for (const Word<Target>& w : list) {
        if (!Contains(args.word, w.text)) continue;
        w.run(target, args);
        return true;
    }
    return false;
}

// The element in slot int(x) of a table, or null for an index outside it or an empty slot.
template <class T, int N>
T* Slot(T* const (&table)[N], float x)
{
    const int index = Int(x);
    return index >= 0 && index < N ? table[index] : nullptr;
}

// A command on one element: accepted doing nothing when there is none, refused when no word matches.
template <class T, size_t W>
int RunOn(T* target, const Word<T> (&list)[W], const Args& args)
{
    if (!target) return 0;
    return RunFirstMatch(list, *target, args) ? 0 : 1;
}

template <class T, int N, size_t W>
int RunIndexed(T* const (&table)[N], const Word<T> (&list)[W], const Args& args)
{
    return RunOn(Slot(table, args.a), list, args);
}

}  // namespace words
