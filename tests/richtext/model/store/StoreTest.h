// The fixture of the document store's suites: a store with the test layout level whose structure
// the checker accepts after every test, and small helpers to build and read texts.
#pragma once

#include "StoreChecker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::test {

// Texts of paragraphs, as the fixture's readers give them.
using TTexts = std::vector<std::u32string>;

template <class Engine> class TStoreTestOf : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(CheckStore(E), ""); }

    // The text of every paragraph, "|" between its lines.
    std::vector<std::u32string> Texts() const {
        std::vector<std::u32string> r;
        for (TParagraph* p = E.FirstPar; p; p = p->Next)
            r.push_back(ParText(p));
        return r;
    }

    // The text of every paragraph without line boundaries.
    std::vector<std::u32string> Plain() const {
        std::vector<std::u32string> r;
        for (TParagraph* p = E.FirstPar; p; p = p->Next) {
            std::u32string s;
            for (TLine* l = p->FirstLine; l; l = l->Next)
                s.append(l->Chars.data(), l->Len);
            r.push_back(s);
        }
        return r;
    }

    TParagraph* Par(int n) const { return E.GetParagraph(n); }
    TLine* Line(int par, int line) const { return LineOf(E, par, line); }

    // An attribute of ActAttr with the given styles.
    TAttr Styled(std::initializer_list<TOneWrtStyle> styles) const {
        TAttr a = E.ActAttr;
        for (TOneWrtStyle s : styles)
            a.Style.Include(s);
        return a;
    }

    Engine E;
};
using TStoreTest = TStoreTestOf<TTestEngine>;

} // namespace kx::test
