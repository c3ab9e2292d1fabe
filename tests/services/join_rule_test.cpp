// SPDX-License-Identifier: ISC
// The join rule on a clock of the test's own: how long the change's tries
// wait, the background's delays, and when each stops.
#include "join_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The test's clock, the script of what the client does, and a record of what the rule did. Time
// moves in fake_sleep() and fake_associated() alone, so minutes of delay take no real time.
struct fake_client {
    long long now = 0;
    long long query_ms = 0;     // what each connection-state query takes
    long long associates_at = -1; // -1: never
    int asks = 0;
    int queries = 0;
    int refuse_from_ask = 0;    // 0: never
    std::vector<long long> sleeps;
    std::vector<long long> asked_at;
};

// Global because the fake functions get no context argument through which to reach it.
fake_client client;

long long fake_now()
{
    return client.now;
}

void fake_sleep(long long ms)
{
    client.sleeps.push_back(ms);
    client.now += ms;
}

bool fake_associated()
{
    ++client.queries;
    // The query's time passes before the answer: with query_ms 1500 and associates_at 1000, a
    // query begun at 0 already says yes.
    client.now += client.query_ms;
    return client.associates_at >= 0 && client.now >= client.associates_at;
}

wlan_ask_result fake_ask(const wlan_target &)
{
    client.asked_at.push_back(client.now);
    ++client.asks;
    // Counts from 1 and stays refused: with refuse_from_ask 3, asks 1 and 2 are accepted.
    return client.refuse_from_ask != 0 && client.asks >= client.refuse_from_ask ? WLAN_ASK_REFUSED : WLAN_ASKED;
}

join_outcome here(const join_seam &seam, const wlan_target &target)
{
    // Runs the attempt directly in the caller, so its effect on client is there for the checks.
    return rejoin_attempt(seam, target);
}

constexpr int ASSOCIATE_MS = 5000;
const join_seam FAKE = {fake_now, fake_sleep, fake_associated, fake_ask, ASSOCIATE_MS, here};
const wlan_target TARGET = {"02:1A:2B:3C:4D:5E", 1, "UplinkNet"};

class JoinRule : public ::testing::Test {
protected:
    void SetUp() override { client = fake_client{}; }
};

TEST_F(JoinRule, TheWaitForTheAssociationCountsTheQueriesOwnTime)
{
    struct row {
        // With 1500 ms a query, four take 6000 ms and pass the 5000 ms deadline; with 6000 ms, the
        // first one does.
        long long query_ms;
        int most_queries;
    } rows[] = {{0, ASSOCIATE_MS / JOIN_POLL_MS + 1}, {1500, 4}, {6000, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.query_ms);
        client = fake_client{};
        client.query_ms = r.query_ms;
        EXPECT_FALSE(associated_within(FAKE, ASSOCIATE_MS));
        EXPECT_LE(client.queries, r.most_queries);
        // Ends within one poll (or one query) of the deadline.
        EXPECT_GE(client.now, ASSOCIATE_MS);
        EXPECT_LE(client.now, ASSOCIATE_MS + (r.query_ms > JOIN_POLL_MS ? r.query_ms : JOIN_POLL_MS));
    }
}

TEST_F(JoinRule, TheChangeTriesABoundedNumberOfTimesAndStopsOnTheAssociation)
{
    struct row {
        const char *what;
        long long associates_at;
        int refuse_from_ask;
        join_outcome outcome;
        int asks;
    } rows[] = {
        {"at once", 0, 0, JOINED, 1},
        {"during the third wait", 2 * ASSOCIATE_MS + 1000, 0, JOINED, 3},
        {"never", -1, 0, NOT_ASSOCIATED, JOIN_TRIES},
        {"values refused", -1, 1, JOIN_REFUSED, 1},
    };
    // "At once" still expects one ask, though the client is associated from the start. The third
    // wait runs from 10000 to 15000 ms, so 11000 falls inside it.
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        client = fake_client{};
        client.associates_at = r.associates_at;
        client.refuse_from_ask = r.refuse_from_ask;
        EXPECT_EQ(join_tries(FAKE, TARGET), r.outcome);
        EXPECT_EQ(client.asks, r.asks);
    }
    // Well within the init's 60 s for a change.
    EXPECT_LE(client.now, 60000);
}

TEST_F(JoinRule, TheBackgroundAsksWithADoublingDelayUntilTheClientAssociates)
{
    // The client associates at the eleventh ask after the tries.
    std::vector<long long> delays{5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000, 300000, 300000, 300000};
    long long at = 0;
    for (long long d : delays)
        at += d + ASSOCIATE_MS;
    // One millisecond after the eleventh ask: 1815000 ms of delays and ten waits of 5000 put that
    // ask at 1865000. Any earlier, and the attempt would find the client associated and not ask.
    client.associates_at = at - ASSOCIATE_MS + 1;
    EXPECT_EQ(rejoin(FAKE, TARGET), static_cast<int>(delays.size()));
    std::vector<long long> between;
    for (long long s : client.sleeps)
        if (s >= 1000)
            between.push_back(s);
    EXPECT_EQ(between, delays);
    EXPECT_EQ(client.asks, static_cast<int>(delays.size()));
}

TEST_F(JoinRule, TheBackgroundStopsWithoutAnAskWhenTheClientAssociatedMeanwhile)
{
    client.associates_at = 1;
    // The result counts attempts, not asks: the first one finds the client associated after its
    // delay.
    EXPECT_EQ(rejoin(FAKE, TARGET), 1);
    EXPECT_EQ(client.asks, 0);
}

TEST_F(JoinRule, TheBackgroundStopsWhenTheValuesAreRefused)
{
    client.refuse_from_ask = 3;
    // The refused attempt is counted too, and none follows it.
    EXPECT_EQ(rejoin(FAKE, TARGET), 3);
}

} // namespace
