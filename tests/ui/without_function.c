/* Stands in for libQuorvix without its one function. */
int QuorvixLookalike(void);
int QuorvixLookalike(void) {
    return 0;
}
