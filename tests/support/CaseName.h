#pragma once
// The name of a case of a table-driven test, for INSTANTIATE_TEST_SUITE_P: its `name` field
// with everything but letters and digits left out, as GoogleTest allows in a test name.
//
//   INSTANTIATE_TEST_SUITE_P(Engines, LoneZeroUnit, ::testing::ValuesIn(kCases), CaseName());
#include <ctype.h>

#include <string>

#include "gtest/gtest.h"

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string n;
        for (const char* p = info.param.name; *p; p++)
            if (isalnum((unsigned char)*p)) n += *p;
        return n;
    }
};
