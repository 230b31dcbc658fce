/*
 * Appends the name of each start request to one function-local list, created on first use, which
 * the count scans and the clear empties.
 */
#include "ssl/ssl_start_script.h"

#include "ds/ds_vector.h"

namespace {

dsVECTOR<dsSTRING>& Requests()
{
    static dsVECTOR<dsSTRING> requests;
    return requests;
}

} // namespace

int sslStartScript(const dsSTRING& name, const dsVECTOR_PARAM_LIST&)
{
    return Requests().Push(name);
}

int sslGetStartRequestCount(const char* name)
{
    int count = 0;
    for (const dsSTRING& request : Requests())
        if (request == name)
            ++count;
    return count;
}

void sslClearStartRequests()
{
    Requests().Clear();
}
