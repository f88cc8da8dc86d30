# Draws the README's plots from the plot data tool's output.
# gnuplot -e "data='FOLDER'; out='FOLDER'" scripts/plots/plots.gp

set terminal pngcairo size 720,450 font "DejaVu Sans,10" linewidth 1.5
set grid lc rgb "#d0d0d0"
set key top left Left reverse box opaque samplen 3 width 1
set datafile columnheaders

# Colour by PEAK REDUCTION, dashes for LIMIT.
set linetype 1 lc rgb "#808080" dt 1
set linetype 2 lc rgb "#2a6fb0" dt 1
set linetype 3 lc rgb "#b8452a" dt 1
set linetype 4 lc rgb "#3a8a3a" dt 1
set linetype 5 lc rgb "#2a6fb0" dt (6,4)
set linetype 6 lc rgb "#b8452a" dt (6,4)
set linetype 7 lc rgb "#3a8a3a" dt (6,4)

set terminal pngcairo size 560,520
set output out."/steady-state.png"
set title "Steady state: 1 kHz tone, GAIN at its default"
set xlabel "input level (dBFS, sine peak)"
set ylabel "output level (dBFS, sine peak)"
set xrange [-40:6]
set yrange [-42:6]
set xtics 5
set ytics 5
set size ratio -1
plot for [c = 2:8] data."/steady-state.dat" using 1:c with lines lt (c - 1) \
     title (c == 2 ? "PEAK REDUCTION 0" : columnheader(c))

set size noratio
set terminal pngcairo size 720,450
set output out."/tone-bursts.png"
set multiplot layout 1,2 title "Gain reduction for a 1 kHz burst at -6 dBFS, PEAK REDUCTION 50, COMPRESS"
unset title
set key bottom right
set xrange [0:150]
set autoscale y
set yrange [0:*]
set xtics 25
set ytics 2
set xlabel "ms after the burst starts"
set ylabel "gain reduction (dB)"
# Both bursts are the same tone until the short one ends at 200 ms, past this panel: one curve, in
# neither burst's colour. Every other point, at 0.5 ms, the period of the reduction's small ripple at
# twice the tone's frequency: the 0.25 ms points would alias it into a zigzag that draws as a thick line.
plot data."/bursts.dat" index 0 every 2 using 1:2 with lines lt 1 lc rgb "#303030" title "both bursts"
set key top right
set logscale y
set xrange [0:3]
set yrange [0.03:12]
set xtics 0.5
set ytics ("0.03" 0.03, "0.1" 0.1, "0.3" 0.3, "1" 1, "3" 3, "10" 10)
set xlabel "s after the burst ends"
set ylabel "gain reduction (dB, log scale)"
plot data."/bursts.dat" index 1 using 1:2 with lines lt 2 title columnheader(2), \
     data."/bursts.dat" index 1 using 1:3 with lines lt 3 title columnheader(3)
unset multiplot

unset logscale y
set output out."/emphasis.png"
set title "EMPHASIS: steady gain reduction of a -10 dBFS tone, PEAK REDUCTION 50, COMPRESS"
set key top left
set logscale x
set xrange [20:20000]
set xtics ("20" 20, "50" 50, "100" 100, "200" 200, "500" 500, "1k" 1000, "2k" 2000, "5k" 5000, "10k" 10000, "20k" 20000)
set yrange [0:*]
set ytics 2
set xlabel "tone frequency (Hz)"
set ylabel "gain reduction (dB)"
plot for [c = 2:4] data."/emphasis.dat" using 1:c with lines lt c title columnheader(c)
