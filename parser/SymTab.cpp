/*
 * Stores the script symbols in a linked list, which owns them and keeps their order of arrival,
 * and in a hash index for lookup by name and scope. A symbol's name and scope must be final before
 * Add, because the index key views the name's characters without copying them. Array storage is
 * counted across all symbols in one total, which CreateArray adjusts and the symbol's destructor
 * lowers.
 */
#include "parser/SymTab.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "parser/tree.h"

SymTab symTable;

int64_t SymDesc::totalElements = 0;

SymDesc::SymDesc(char* name, SymType type, float value, int line)
    : ident(name), symVal(value), symType(type), declLine(line), valStack{0.0f}
{
}

SymDesc::~SymDesc()
{
    totalElements -= arrsize;
    std::free(ident);
}

ArrayStatus SymDesc::CreateArray(int n)
{
    if (n < 0) return ArrayStatus::negative;
    if (n > kMaxArrayElements) return ArrayStatus::tooLarge;
    // The symbol's old array is taken off first, since the new one replaces it: with 100 elements
    // in total, 40 of them its own, a request for 50 is judged as 110.
    if (totalElements - arrsize + n > kMaxTotalElements) return ArrayStatus::noRoom;
    // Zeroed, so that a script reading an element it never wrote gets a defined value; at least one
    // element, so that an empty array still has storage.
    auto* storage = static_cast<float*>(std::calloc(static_cast<size_t>(std::max(n, 1)), sizeof(float)));
    if (storage == nullptr) return ArrayStatus::noMemory;
    arr.reset(storage);
    totalElements += n - arrsize;
    arrsize = n;
    symType = SYM_ARRAY;
    return ArrayStatus::made;
}

void SymDesc::StackDown()
{
    if (!valStack.empty()) valStack.pop_back();
}

SymTab::~SymTab()
{
    for (SymDesc* symbol = firstSym; symbol != nullptr;) {
        SymDesc* next = symbol->nextSym;
        delete symbol;
        symbol = next;
    }
}

size_t SymTab::KeyHash::operator()(const Key& key) const
{
    return std::hash<std::string_view>{}(key.name) ^ std::hash<const SymDesc*>{}(key.scope);
}

bool SymTab::Add(SymDesc* symbol)
{
    // On a taken key, ownership stays with the caller.
    if (!index.try_emplace(Key{symbol->ident, symbol->scope}, symbol).second) return false;
    symbol->nextSym = nullptr;
    if (lastSym != nullptr) {
        lastSym->nextSym = symbol;
    } else {
        firstSym = symbol;
    }
    lastSym = symbol;
    return true;
}

SymDesc* SymTab::Find(const char* name, const SymDesc* scope) const
{
    auto found = index.find(Key{name, scope});
    return found == index.end() ? nullptr : found->second;
}

float SymTab::GetValue(const char* name, const SymDesc* scope) const
{
    const SymDesc* symbol = Find(name, scope);
    return symbol != nullptr ? symbol->symVal : 0.0f;
}
