#pragma once
// The one way into Boost.Asio: Boost 1.74's Asio uses std::exchange in C++20 mode
// without including <utility> itself.
#include <utility>

#include <boost/asio.hpp>

namespace nalo::platform {
namespace asio = boost::asio;
}
