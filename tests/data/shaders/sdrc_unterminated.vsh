#ifdef SKIN
float4 a;
