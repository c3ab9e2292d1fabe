// SPDX-License-Identifier: ISC
#include "value_pool.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Each node and its text share one malloc block, so a single free releases both.
struct pooled {
    pooled *next;
    // the text follows
};

constexpr unsigned BUCKETS = 64;
pooled *bucket[BUCKETS];

unsigned hash(const char *text)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (auto p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
        h = (h ^ *p) * 16777619u;
    return h % BUCKETS;
}

// The text starts right behind the header, sizeof(pooled) bytes into the block.
char *text_of(pooled *node)
{
    return reinterpret_cast<char *>(node + 1);
}

} // namespace

// Searches one chain and adds a node only when no equal text is there. Nodes never move, so a
// returned pointer stays good until pool_clear.
const char *pool_text(const char *text)
{
    pooled **head = &bucket[hash(text)];
    for (pooled *node = *head; node != nullptr; node = node->next) {
        if (strcmp(text_of(node), text) == 0)
            return text_of(node);
    }
    size_t n = strlen(text) + 1;
    auto node = static_cast<pooled *>(malloc(sizeof(pooled) + n));
    if (node == nullptr)
        return nullptr;
    memcpy(text_of(node), text, n);
    node->next = *head;
    *head = node;
    return text_of(node);
}

void pool_clear()
{
    // The reference to the bucket leaves each head null, so the pool can be filled again
    // afterwards.
    for (pooled *&head : bucket) {
        while (head != nullptr) {
            pooled *next = head->next;
            free(head);
            head = next;
        }
    }
}
