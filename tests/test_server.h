// The local HTTPS server of the tests, which the update hosts lead to (started once, in
// test_https.cpp).
#pragma once

#include <string>

// Starts the server if needed and routes the update hosts to it; an empty text, or what
// went wrong.
std::string test_server_start();
void test_server_stop_routing();
// The folder the server serves files from.
std::string test_server_root();

// The update hosts lead to the local server while this lives.
struct server_route {
    std::string problem = test_server_start();
    ~server_route() { test_server_stop_routing(); }
};
