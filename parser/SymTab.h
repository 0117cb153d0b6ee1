// The script symbols and the process-wide table that keeps them, keyed by name and scope.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class TreeNode;

enum SymType : int32_t {
    SYM_VAR = 0,
    SYM_ARRAY = 2,
    SYM_FUNC = 3,
};

// What became of a request for array storage.
enum class ArrayStatus { made, negative, tooLarge, noRoom, noMemory };

class SymDesc {
public:
    // Sizes come straight from script text: all arrays together hold at most 256 MiB, which one
    // array may take alone.
    static constexpr int64_t kMaxTotalElements = int64_t{1} << 26;
    static constexpr int kMaxArrayElements = static_cast<int>(kMaxTotalElements);

    // Takes over name, which must come from malloc (the scanner's strdup).
    SymDesc(char* name, SymType type, float value, int line);
    ~SymDesc();
    SymDesc(const SymDesc&) = delete;
    SymDesc& operator=(const SymDesc&) = delete;

    // New zeroed storage for n elements, replacing any earlier. Refused, symbol unchanged, when n is
    // negative, above kMaxArrayElements, would take all arrays past kMaxTotalElements, or the
    // memory cannot be had.
    ArrayStatus CreateArray(int n);
    // Elements that the arrays of every symbol hold now.
    static int64_t TotalElements() { return totalElements; }
    void SetValue(float value) { symVal = value; }
    float GetValue() const { return symVal; }
    void StackUp() { valStack.push_back(0.0f); }
    void StackDown();

    char* ident;
    float symVal;
    SymType symType;
    int32_t declLine;
    SymDesc* nextSym = nullptr;
    // From calloc: large arrays come as untouched zero pages, and a failure is a null, not a throw.
    struct FreeStorage {
        void operator()(float* storage) const { std::free(storage); }
    };
    std::unique_ptr<float[], FreeStorage> arr;
    int32_t arrsize = 0;
    std::vector<SymDesc*> params;
    std::vector<float> valStack;
    SymDesc* scope = nullptr;
    std::unique_ptr<TreeNode> body;

private:
    static int64_t totalElements;
};

class SymTab {
public:
    SymTab() = default;
    ~SymTab();
    SymTab(const SymTab&) = delete;
    SymTab& operator=(const SymTab&) = delete;

    // Appends symbol (the table then owns it); false, table unchanged, for a taken name and scope.
    bool Add(SymDesc* symbol);
    SymDesc* Find(const char* name, const SymDesc* scope) const;
    // The value of the symbol Find would return; 0 when there is none.
    float GetValue(const char* name, const SymDesc* scope) const;

    SymDesc* firstSym = nullptr;

private:
    struct Key {
        std::string_view name;
        const SymDesc* scope;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };

    SymDesc* lastSym = nullptr;
    // Lookup by name and scope; the table lives as long as the process and grows with every script.
    std::unordered_map<Key, SymDesc*, KeyHash> index;
};

// Every symbol of every script parsed in this process; never cleared while it runs.
extern SymTab symTable;
