#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>

// A harness's input taken apart into the values it needs, the same way in
// the libFuzzer build and in the plain replay of the test build (which has
// no fuzzer library), so an input kept from a fuzzer run replays alike.
// Texts come from the front of the bytes, choices and numbers from the back
// (the usual layout of libFuzzer's data provider, which the seeds follow):
// a number takes as many trailing bytes as its range needs, a text ends at
// its length, at the end of the input or at a backslash followed by
// anything but another backslash ("\\" stands for one backslash).
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t remaining_bytes() const { return m_size; }

    template <class T>
    T ConsumeIntegralInRange(T min, T max)
    {
        static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(uint64_t));
        if (min > max)
            std::abort();
        const uint64_t range = uint64_t(max) - uint64_t(min);
        uint64_t result = 0;
        for (size_t bits = 0; bits < sizeof(T) * CHAR_BIT && (range >> bits) > 0 && m_size != 0; bits += CHAR_BIT)
            result = (result << CHAR_BIT) | m_data[--m_size];
        if (range != std::numeric_limits<uint64_t>::max())
            result %= range + 1;
        return T(uint64_t(min) + result);
    }
    template <class T>
    T ConsumeIntegral()
    {
        return ConsumeIntegralInRange(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }
    bool ConsumeBool() { return (ConsumeIntegral<uint8_t>() & 1) != 0; }

    // A number anywhere in the type's finite range.
    template <class T>
    T ConsumeFloatingPoint()
    {
        static_assert(std::is_floating_point_v<T>);
        constexpr T lowest = std::numeric_limits<T>::lowest(), highest = std::numeric_limits<T>::max();
        // The whole range does not fit in one T: one choice picks its half.
        const T half = highest / 2 - lowest / 2;
        T result = lowest;
        if (ConsumeBool())
            result += half;
        using Bits = std::conditional_t<sizeof(T) <= sizeof(uint32_t), uint32_t, uint64_t>;
        const T fraction = T(ConsumeIntegral<Bits>()) / T(std::numeric_limits<Bits>::max());
        return result + half * fraction;
    }

    std::string ConsumeRandomLengthString(size_t maxLength)
    {
        std::string out;
        for (size_t i = 0; i < maxLength && m_size != 0; ++i) {
            char next = char(take());
            if (next == '\\' && m_size != 0) {
                next = char(take());
                if (next != '\\')
                    break;
            }
            out += next;
        }
        return out;
    }
    std::string ConsumeRemainingBytesAsString()
    {
        std::string out(reinterpret_cast<const char*>(m_data), m_size);
        m_data += m_size;
        m_size = 0;
        return out;
    }

    template <class T, size_t N>
    T PickValueInArray(const T (&values)[N])
    {
        static_assert(N > 0);
        return values[ConsumeIntegralInRange<size_t>(0, N - 1)];
    }
    template <class T>
    T PickValueInArray(std::initializer_list<const T> values)
    {
        if (values.size() == 0)
            std::abort();
        return *(values.begin() + ConsumeIntegralInRange<size_t>(0, values.size() - 1));
    }

private:
    uint8_t take()
    {
        const uint8_t b = *m_data++;
        --m_size;
        return b;
    }

    const uint8_t* m_data;
    size_t m_size;
};
