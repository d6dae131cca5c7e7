// The studio's start, which the command line may call.
#pragma once
