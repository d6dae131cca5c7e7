// The command line's runs, which the studio may use.
#pragma once
