// SPDX-License-Identifier: ISC
/* The declaration's interface is a C header: this file is compiled as C. */
#include "service_decl.h"

int service_decl_header_is_c(void);

int service_decl_header_is_c(void)
{
    struct init_service service = {0};
    service.store_rule = INIT_STORE_WORD;
    return service.store_rule + INIT_SERVICE_MAX;
}
