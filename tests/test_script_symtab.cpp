// The symbol table: keys of name and scope, insertion order, duplicates and array storage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "parser/SymTab.h"

namespace {

SymDesc* Symbol(const char* name, SymDesc* scope = nullptr)
{
    auto* symbol = new SymDesc(strdup(name), SYM_VAR, 0.0f, 1);
    symbol->scope = scope;
    return symbol;
}

// Follows the nextSym links from firstSym, so the result shows the order in which the table
// chained its symbols. Names from different scopes appear side by side.
std::vector<std::string> Names(const SymTab& table)
{
    std::vector<std::string> names;
    for (const SymDesc* symbol = table.firstSym; symbol != nullptr; symbol = symbol->nextSym) {
        names.emplace_back(symbol->ident);
    }
    return names;
}

TEST(SymTab, ANewSymbolStartsAsAPlainVariable)
{
    SymDesc symbol(strdup("fresh"), SYM_VAR, 2.5f, 7);
    EXPECT_STREQ(symbol.ident, "fresh");
    EXPECT_EQ(symbol.GetValue(), 2.5f);
    EXPECT_EQ(symbol.symType, SYM_VAR);
    EXPECT_EQ(symbol.declLine, 7);
    EXPECT_EQ(symbol.nextSym, nullptr);
    EXPECT_FALSE(symbol.arr);
    EXPECT_EQ(symbol.arrsize, 0);
    EXPECT_TRUE(symbol.params.empty());
    // The value stack starts with a single 0 entry. The initial value 2.5 is not in it.
    EXPECT_EQ(symbol.valStack, std::vector<float>{0.0f});
    EXPECT_FALSE(symbol.body);
    symbol.SetValue(-1.0f);
    EXPECT_EQ(symbol.GetValue(), -1.0f);
}

TEST(SymTab, SymbolsAreKeptInInsertionOrder)
{
    SymTab table;
    // The names are deliberately out of alphabetical order, so a table that sorted them would
    // fail.
    for (const char* name : {"c", "a", "b"}) EXPECT_TRUE(table.Add(Symbol(name)));
    EXPECT_EQ(Names(table), (std::vector<std::string>{"c", "a", "b"}));
}

TEST(SymTab, ATakenNameAndScopeIsRefused)
{
    SymTab table;
    ASSERT_TRUE(table.Add(Symbol("twice")));
    // A refused symbol stays with the caller, which is why it is deleted here while the accepted
    // one is not.
    SymDesc* again = Symbol("twice");
    EXPECT_FALSE(table.Add(again));
    delete again;
    EXPECT_EQ(Names(table), std::vector<std::string>{"twice"});
}

TEST(SymTab, ScopesKeepEqualNamesApart)
{
    SymTab table;
    SymDesc* function = Symbol("f");
    ASSERT_TRUE(table.Add(function));
    SymDesc* parameter = Symbol("x", function);
    SymDesc* global = Symbol("x");
    ASSERT_TRUE(table.Add(parameter));
    // With only the parameter present, a global lookup must not reach into the function's scope.
    EXPECT_EQ(table.Find("x", nullptr), nullptr);
    ASSERT_TRUE(table.Add(global));
    EXPECT_EQ(table.Find("x", function), parameter);
    EXPECT_EQ(table.Find("x", nullptr), global);
    // The lookup does not fall back either: asking in a scope that holds no x gives null, although
    // a global x exists.
    EXPECT_EQ(table.Find("x", global), nullptr);
    EXPECT_EQ(table.Find("X", nullptr), nullptr);
    EXPECT_EQ(table.Find("", nullptr), nullptr);
}

TEST(SymTab, GetValueReadsTheFoundSymbolOrGivesZero)
{
    SymTab table;
    SymDesc* symbol = Symbol("v");
    symbol->SetValue(4.0f);
    ASSERT_TRUE(table.Add(symbol));
    EXPECT_EQ(table.GetValue("v", nullptr), 4.0f);
    EXPECT_EQ(table.GetValue("missing", nullptr), 0.0f);
    // Using the symbol itself as scope finds nothing, so the result is 0. A caller cannot tell a
    // missing symbol from one whose value is 0.
    EXPECT_EQ(table.GetValue("v", symbol), 0.0f);
}

TEST(SymTab, ArraysGetZeroedStorageThatALaterDeclarationReplaces)
{
    SymDesc symbol(strdup("arr"), SYM_VAR, 0.0f, 1);
    ASSERT_EQ(symbol.CreateArray(4), ArrayStatus::made);
    EXPECT_EQ(symbol.symType, SYM_ARRAY);
    EXPECT_EQ(symbol.arrsize, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(symbol.arr[i], 0.0f);
    symbol.arr[3] = 9.0f;
    // Zero elements is a valid size. arrsize drops from 4 to 0 but arr stays non-null, so the
    // pointer still tells an array from a plain variable.
    ASSERT_EQ(symbol.CreateArray(0), ArrayStatus::made);
    EXPECT_EQ(symbol.arrsize, 0);
    EXPECT_TRUE(symbol.arr);
}

TEST(SymTab, ArraySizesAreBounded)
{
    SymDesc symbol(strdup("bounded"), SYM_VAR, 0.0f, 1);
    // The nearest refused size on either side of the allowed range, each with its own status.
    const std::pair<int, ArrayStatus> refused[] = {{-1, ArrayStatus::negative},
                                                   {SymDesc::kMaxArrayElements + 1, ArrayStatus::tooLarge}};
    for (const auto& [size, status] : refused) {
        EXPECT_EQ(symbol.CreateArray(size), status) << size;
        // A refused size must leave the symbol a plain variable without storage.
        EXPECT_EQ(symbol.symType, SYM_VAR);
        EXPECT_FALSE(symbol.arr);
    }
    // One array may take the whole 256 MiB; its pages are only touched where it is written.
    EXPECT_EQ(SymDesc::kMaxArrayElements * sizeof(float), size_t{256} << 20);
    ASSERT_EQ(symbol.CreateArray(SymDesc::kMaxArrayElements), ArrayStatus::made);
    symbol.arr[SymDesc::kMaxArrayElements - 1] = 1.0f;
    EXPECT_EQ(symbol.arr[SymDesc::kMaxArrayElements / 2], 0.0f);
}

TEST(SymTab, StorageFreedWithItsSymbolCountsNoMore)
{
    // The number of largest arrays that together use up the limit shared by all symbols.
    const int64_t arrays = SymDesc::kMaxTotalElements / SymDesc::kMaxArrayElements;
    // If deleting a symbol did not give its elements back, the first array of the second round
    // would already be refused.
    for (int round = 0; round < 3; ++round) {
        std::vector<SymDesc*> symbols;
        for (int64_t i = 0; i < arrays; ++i) {
            symbols.push_back(Symbol("temp"));
            EXPECT_EQ(symbols.back()->CreateArray(SymDesc::kMaxArrayElements), ArrayStatus::made) << round << " " << i;
        }
        SymDesc extra(strdup("extra"), SYM_VAR, 0.0f, 1);
        // A single element more is refused, because the shared limit is exactly used up.
        EXPECT_EQ(extra.CreateArray(1), ArrayStatus::noRoom);
        for (SymDesc* symbol : symbols) delete symbol;
    }
}

TEST(SymTab, TheValueStackIsBalanced)
{
    SymDesc symbol(strdup("s"), SYM_VAR, 0.0f, 1);
    symbol.StackUp();
    EXPECT_EQ(symbol.valStack.size(), 2u);
    symbol.StackDown();
    symbol.StackDown();
    // StackUp made two entries, so this third StackDown meets an empty stack and must do nothing.
    symbol.StackDown();
    EXPECT_TRUE(symbol.valStack.empty());
}

}  // namespace
