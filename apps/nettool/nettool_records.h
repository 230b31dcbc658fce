// nettool records: the event domain's records in their wire forms.
#pragma once

int NettoolRecords(int argc, char** argv);
