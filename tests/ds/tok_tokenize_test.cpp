/*
 * Tokenizes short texts, flattens the tokens to strings for table comparison, and checks
 * appending, interning and the exact operator set.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/tok_tokenize.h"

namespace {

// "kind:text@line" per token, so a table row states the whole result.
std::vector<std::string> Tokens(const char* text)
{
    dsVECTOR<tokTOKEN> tokens;
    // The vector is filled through a reference; the strings built below copy the text, so they
    // outlive it.
    tokTokenize(text, tokens);
    std::vector<std::string> out;
    for (const tokTOKEN& t : tokens)
        out.push_back((t.kind == tokKIND_IDENT ? "id:" : "op:") + std::string(t.text.GetStr()) + "@" +
                      std::to_string(t.line));
    return out;
}

using TOKEN_LIST = std::vector<std::string>;

}   // namespace

TEST(Tokenizer, CutsIdentifiersAndOperatorsAndSkipsEverythingElse)
{
    struct CASE {
        const char* text;
        TOKEN_LIST tokens;
    };
    const CASE cases[] = {
        {"a+b", {"id:a@1", "op:+@1", "id:b@1"}},
        {"x1 >= 20", {"id:x1@1", "op:>@1", "op:=@1"}},   // numbers give nothing
        {"{ a; } \"q\" 'c' ? : @ # $", {"id:a@1", "id:q@1", "id:c@1"}},
        {"_x9_ (y)", {"id:_x9_@1", "op:(@1", "id:y@1", "op:)@1"}},
        {"a\nb\n  c.d", {"id:a@1", "id:b@2", "id:c@3", "op:.@3", "id:d@3"}},
        {"9lives", {"id:lives@1"}},            // a digit cannot start one
        {"tail_ident", {"id:tail_ident@1"}},   // the text ends inside it
        {"", {}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(Tokenizer, AppendsToWhatTheVectorHoldsAndInternsTheText)
{
    dsVECTOR<tokTOKEN> tokens;
    tokTokenize("alpha", tokens);
    tokTokenize("alpha", tokens);
    // Null text adds nothing, which the count of 2 confirms.
    tokTokenize(nullptr, tokens);
    ASSERT_EQ(tokens.Count(), 2);
    EXPECT_EQ(tokens[0].text, tokens[1].text);   // one interned id
}

TEST(Tokenizer, OperatorSetIsExactlyTheNineteenCharacters)
{
    std::string ops;
    // Ascending codes make the collected string come out sorted. Zero is checked apart, since it
    // would be invisible when printed.
    for (int c = 1; c < 256; ++c)
        if (IsOperatorChar(static_cast<char>(c)))
            ops += static_cast<char>(c);
    EXPECT_EQ(ops, "!%&()*+,-./<=>[]^|~");
    EXPECT_FALSE(IsOperatorChar(0));
}
