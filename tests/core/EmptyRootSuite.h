#pragma once
// A suite whose handlers find no definition files: the engines look for them under QX_ROOT,
// here an empty temporary folder from the suite's first test to its last. Release, when given,
// runs after the folder has gone: a suite over the static library names
// CSMManager::FreeInstance, so that the handlers its tests made go with it.
//
//   class RowFields : public qxtest::EmptyRootSuite<CSMManager::FreeInstance> {};
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "gtest/gtest.h"

namespace qxtest {

inline void KeepAll() {}

template <void (*Release)() = KeepAll>
class EmptyRootSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        strcpy(s_root, "/tmp/qx_empty_root_XXXXXX");
        if (mkdtemp(s_root)) setenv("QX_ROOT", s_root, 1);
    }
    static void TearDownTestSuite() {
        unsetenv("QX_ROOT");
        rmdir(s_root);
        Release();
    }

    static inline char s_root[32];
};

}  // namespace qxtest
