#include <gtest/gtest.h>
#include "meadow_test_support.h"
