#pragma once
#include "Fetched.h"
#include <gtest/gtest.h>
#include <utility>

// The value of a read the test expects to succeed: one that failed fails the
// test, with what it met, and gives an empty value.
template <class T>
T Got(Fetched<T> read)
{
    if (read.failed()) {
        ADD_FAILURE() << "the read failed: " << read.error().reason.toStdString();
        return T{};
    }
    return std::move(read).value();
}

// The failure of a read the test expects to fail; a read that did not fail
// fails the test.
template <class T>
std::optional<DbError> FailureOf(const Fetched<T>& read)
{
    if (read.ok()) {
        ADD_FAILURE() << "the read did not fail";
        return std::nullopt;
    }
    return read.error();
}
