#pragma once
#include "Database.h"
#include <gtest/gtest.h>

// The value of a read that must go through; a failure fails the test with
// what it met.
template <class T>
T ReadOk(const Fetched<T>& read)
{
    if (read.failed()) {
        ADD_FAILURE() << "the read failed: " << read.error().reason.toStdString();
        return T{};
    }
    return *read;
}
