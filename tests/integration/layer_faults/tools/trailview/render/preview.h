// The runs behind a picture, which both front ends use.
#pragma once
