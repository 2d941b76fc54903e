// The product logo as a bundled asset URL. The parrot artwork has not landed yet; the favicon
// stands in for it.
export const logoUrl = "/favicon.svg";
