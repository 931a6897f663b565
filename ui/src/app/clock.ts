// The page's one source of "now". Whatever the page names or dates by the moment it happens takes the
// time from the clock AppShell was given, so that tests set the day instead of inheriting it.

/** The current moment. */
export type Clock = () => Date;

/** The computer's own clock, which the running program uses. */
export const systemClock: Clock = () => new Date();
