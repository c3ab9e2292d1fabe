/* SPDX-License-Identifier: ISC */
// /dev/log of the simulated router: the datagrams that programs send through
// syslog(3) become timeline events, from the program that sent them.
#pragma once

#include <string>

struct syslog_entry {
    int priority; // facility * 8 + severity
    std::string ident;
    std::string message;
};

// Parses one datagram in the form the C library sends: "<PRI>" and a
// timestamp "Mmm dd hh:mm:ss ", then "IDENT: MESSAGE" or
// "IDENT[PID]: MESSAGE". A datagram in another form keeps all its text
// after the priority as the message, with an empty ident.
syslog_entry parse_syslog(const std::string &datagram);

// Binds /dev/log and puts what arrives on the timeline; -1 on failure.
int syslog_serve();
